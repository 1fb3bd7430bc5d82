// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/CReportPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scores/CLearningRecordReader.h"

static constexpr std::size_t MAX_CHILDREN_SHOWN = CLearningRecordReader::MAX_CHILDREN;
static constexpr std::size_t MAX_OUTCOMES_SHOWN = CLearningRecordReader::MAX_OUTCOMES;

// The page's own style sheet. Colours: green sicher, blue wiederholen,
// yellow wird gelernt, red üben, grey not yet seen; each state also has its
// own mark and a tooltip, so the grid reads without colour too (and in black
// and white).
static const char* const STYLE = R"css(
:root { --ink: #1f2a33; --muted: #5b6770; --line: #c9d1d6;
  --mastered: #8fd6a1; --mastered-ink: #14532d; --learning: #ffe28a; --learning-ink: #6b4f00;
  --practice: #f5a3a3; --practice-ink: #7f1d1d; --unseen: #eceff1; --unseen-ink: #8a949b;
  --due: #a9cdf2; --due-ink: #123e6b; }
* { box-sizing: border-box; }
body { margin: 0; padding: 24px; font-family: "DejaVu Sans", "Noto Sans", Arial, sans-serif;
  color: var(--ink); background: #f6f8f9; line-height: 1.4; }
header.page, section.child, section.notice { max-width: 1180px; margin: 0 auto 28px; background: #fff;
  border: 1px solid var(--line); border-radius: 10px; padding: 20px 28px; }
h1 { margin: 0 0 4px; font-size: 26px; }
h2 { margin: 0 0 4px; font-size: 24px; }
h3 { margin: 22px 0 8px; font-size: 17px; }
p { margin: 4px 0; }
.muted { color: var(--muted); }
table.overview { border-collapse: collapse; font-size: 14px; }
table.overview th, table.overview td { padding: 3px 10px; border-bottom: 1px solid var(--line); text-align: right; }
table.overview th:first-child, table.overview td:first-child { text-align: left; }
table.overview a { color: #0b5cab; }
.legend { display: grid; grid-template-columns: auto 1fr; gap: 6px 12px; margin-top: 14px;
  align-items: center; max-width: 900px; }
.swatch { display: inline-block; min-width: 118px; padding: 3px 8px; border-radius: 5px;
  font-weight: bold; text-align: center; }
.key { display: flex; flex-wrap: wrap; gap: 8px; margin: 10px 0 0; font-size: 14px; }
.key span { padding: 2px 8px; border-radius: 5px; }
.mastered { background: var(--mastered); color: var(--mastered-ink); }
.learning { background: var(--learning); color: var(--learning-ink); }
.practice { background: var(--practice); color: var(--practice-ink); }
.unseen { background: var(--unseen); color: var(--unseen-ink); }
.due { background: var(--due); color: var(--due-ink); }
.summary { font-size: 16px; }
.left-out { background: #fff4d6; border: 1px solid #e0c068; border-radius: 6px; padding: 6px 10px; }
.grids { display: flex; flex-wrap: wrap; gap: 28px; margin-top: 10px; }
figure { margin: 0; }
figcaption { font-weight: bold; margin-bottom: 6px; }
table.grid { border-collapse: separate; border-spacing: 3px; }
table.grid th { font-size: 13px; color: var(--muted); font-weight: bold; padding: 0 4px; }
table.grid td { width: 46px; height: 40px; text-align: center; border-radius: 5px;
  font-size: 13px; padding: 0; line-height: 1.1; }
table.grid td b { display: block; font-size: 13px; }
table.grid td i { display: block; font-style: normal; font-size: 12px; }
ol.facts { margin: 0; padding-left: 26px; columns: 2; column-gap: 40px; }
ol.facts li { margin: 3px 0; break-inside: avoid; }
ol.facts .swatch { min-width: 0; font-weight: normal; padding: 0 6px; margin-left: 6px; font-size: 13px; }
ol.scores { margin: 0; padding-left: 26px; }
svg.chart { max-width: 100%; height: auto; }
svg.chart text { font-family: inherit; font-size: 12px; fill: var(--muted); }
footer { max-width: 1180px; margin: 0 auto; font-size: 13px; color: var(--muted); }
@page { size: A4; margin: 12mm; }
@media print {
  body { background: #fff; padding: 0; font-size: 12px; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  table.overview { font-size: 11px; }
  table.overview a { color: inherit; text-decoration: none; }
  ol.facts li br, ol.facts li .muted { display: none; }
  header.page, section.child, section.notice { border: none; padding: 0; margin: 0 0 16px; max-width: none; }
  section.child { break-before: page; }
  h1 { font-size: 20px; } h2 { font-size: 20px; } h3 { font-size: 14px; margin: 12px 0 4px; }
  .grids { gap: 14px; flex-wrap: nowrap; }
  table.grid { border-spacing: 2px; }
  table.grid th { font-size: 10px; padding: 0 2px; }
  table.grid td { width: 30px; height: 25px; font-size: 9px; }
  table.grid td b { font-size: 9px; } table.grid td i { font-size: 9px; }
  .summary { font-size: 12px; }
  ol.facts { font-size: 11px; }
  svg.chart { width: 140mm; }
  ol.scores { columns: 5; font-size: 11px; }
}
)css";

// One state's mark: the cell shows it under the task, so the grid can be
// read without telling the colours apart.
static const char* StateMark(FactState state)
{
    switch (state)
    {
    case FACT_MASTERED:
        return "✓";
    case FACT_DUE:
        return "↻";
    case FACT_LEARNING:
        return "~";
    case FACT_PRACTICE:
        return "!";
    case FACT_UNSEEN:
        break;
    }
    return "·";
}

static std::string Number(long value)
{
    // German thousands separator: 12.300
    const bool negative = value < 0;
    std::string digits = std::to_string(negative ? -value : value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ".");
    return negative ? "-" + digits : digits;
}

static std::string Percent(int part, int whole)
{
    if (whole <= 0)
        return "0 %";
    return std::to_string(static_cast<int>(std::lround(100.0 * part / whole))) + " %";
}

// Whole seconds, but tenths within a second of the limit of a quick answer:
// 10.4 s on a yellow cell must not read as 10 s, nor 4.3 s as 4 s.
static std::string Seconds(float seconds, float limit)
{
    char text[32];
    if (std::fabs(seconds - limit) < 1.0f)
    {
        std::snprintf(text, sizeof(text), "%.1f s", static_cast<double>(seconds));
        for (char* c = text; *c != '\0'; ++c)
            if (*c == '.')
                *c = ','; // German decimal comma
    }
    else
    {
        std::snprintf(text, sizeof(text), "%.0f s", static_cast<double>(seconds));
    }
    return text;
}

static std::string LocalTime(std::time_t when, const char* format)
{
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr)
        return "";
    char text[64];
    if (std::strftime(text, sizeof(text), format, &local) == 0)
        return "";
    return text;
}

static std::string DayText(const DayRecord& day, bool withYear)
{
    char text[32];
    if (withYear)
        std::snprintf(text, sizeof(text), "%02d.%02d.%04d", day.day, day.month, day.year);
    else
        std::snprintf(text, sizeof(text), "%02d.%02d.", day.day, day.month);
    return text;
}

// "7 x 8 = 56" or "56 : 7 = 8", as the apples show the task.
static std::string TaskText(const FactRecord& fact)
{
    return std::to_string(fact.lhs) + (fact.op == 'x' ? " x " : " : ") + std::to_string(fact.rhs) + " = " +
           std::to_string(fact.result);
}

static std::string TaskText(char op, int lhs, int rhs)
{
    const int result = op == 'x' ? lhs * rhs : (rhs != 0 ? lhs / rhs : 0);
    return std::to_string(lhs) + (op == 'x' ? " x " : " : ") + std::to_string(rhs) + " = " + std::to_string(result);
}

// The tooltip of a cell or list entry: how often the fact came and how it went.
static std::string History(const FactRecord& fact)
{
    std::string text = std::to_string(fact.history.size()) + "-mal gekommen, " + std::to_string(fact.answered) +
                       "-mal gelöst";
    // The child's own time where the game measured it, else the time the
    // apple was on its way.
    for (auto it = fact.history.rbegin(); it != fact.history.rend(); ++it)
    {
        const TaskOutcome& task = it->task;
        if (task.kind != OUTCOME_ANSWERED)
            continue;
        if (task.ownSeconds >= 0.0f)
            text += ", zuletzt gelöst in " + Seconds(task.ownSeconds, OWN_QUICK_SECONDS);
        else if (task.seconds >= 0.0f)
            text += ", zuletzt gelöst nach " + Seconds(task.seconds, QUICK_SECONDS);
        else
            continue;
        break;
    }
    const TaskOutcome& last = fact.history.back().task;
    if (last.kind == OUTCOME_HORSE)
        text += ", zuletzt bis zum Pferd gefallen";
    else if (last.kind == OUTCOME_FELL)
        text += ", zuletzt unten hinausgefallen";
    if (fact.state == FACT_DUE)
        text += fact.daysPastDue == 0 ? ", seit heute zum Wiederholen fällig"
                                      : ", seit " + std::to_string(fact.daysPastDue) +
                                            (fact.daysPastDue == 1 ? " Tag" : " Tagen") + " zum Wiederholen fällig";
    return text;
}

// How many of the 200 cells of the two grids are in each state.
static void CountStates(const ChildRecord& child, int counts[FACT_STATE_COUNT])
{
    for (int a = 1; a <= 10; ++a)
        for (int b = 1; b <= 10; ++b)
        {
            ++counts[child.StateOf('x', a, b)];
            ++counts[child.StateOf(':', a * b, a)];
        }
}

CReportPage::CReportPage(std::time_t when, const std::string& database) : generated(when), source(database)
{
}

std::string CReportPage::Escape(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string CReportPage::FactKeyText(char op, int lhs, int rhs)
{
    return std::to_string(lhs) + (op == 'x' ? "x" : ":") + std::to_string(rhs);
}

void CReportPage::Head(std::string& out, const std::vector<ChildRecord>& children,
                       std::size_t childrenLeftOut) const
{
    out += "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>Ombrelux – Lernstand</title>\n<style>";
    out += STYLE;
    out += "</style>\n</head>\n<body>\n<header class=\"page\">\n<h1>Ombrelux – Lernstand im Einmaleins</h1>\n";
    out += "<p class=\"muted\">Stand: " + Escape(LocalTime(generated, "%d.%m.%Y, %H:%M Uhr")) + "</p>\n";
    if (childrenLeftOut > 0)
        out += "<p class=\"left-out\" data-left-out=\"" + std::to_string(childrenLeftOut) + "\"><b>" +
               Number(static_cast<long>(childrenLeftOut)) +
               (childrenLeftOut == 1 ? " weiteres Kind ist" : " weitere Kinder sind") +
               " nicht gezeigt.</b> Die Seite zeigt höchstens " + Number(static_cast<long>(MAX_CHILDREN_SHOWN)) +
               " Kinder (nach dem Namen) mit zusammen höchstens " +
               Number(static_cast<long>(MAX_OUTCOMES_SHOWN)) +
               " Aufgaben. Mit --name NAME zeigt ombrelux-report ein einzelnes Kind.</p>\n";
    if (children.size() > 1)
    {
        // The whole class at a glance; each name leads to the child's section.
        out += "<h3>Überblick</h3>\n<table class=\"overview\">\n<tr><th>Kind</th><th>Spiele</th><th>Tage</th>"
               "<th>Aufgaben</th><th>gelöst</th><th>✓ sicher</th><th>↻ wiederholen</th><th>~ wird gelernt</th>"
               "<th>! üben</th><th>zuletzt gespielt</th></tr>\n";
        for (std::size_t i = 0; i < children.size(); ++i)
        {
            const ChildRecord& child = children[i];
            int counts[FACT_STATE_COUNT] = {};
            CountStates(child, counts);
            out += "<tr><td><a href=\"#kind-" + std::to_string(i + 1) + "\">" + Escape(child.name) + "</a></td><td>" +
                   Number(child.games) + "</td><td>" + Number(static_cast<long>(child.days.size())) + "</td><td>" +
                   Number(child.tasks) + "</td><td>" + Percent(child.answered, child.tasks) + "</td><td>" +
                   std::to_string(counts[FACT_MASTERED]) + "</td><td>" + std::to_string(counts[FACT_DUE]) +
                   "</td><td>" + std::to_string(counts[FACT_LEARNING]) +
                   "</td><td>" + std::to_string(counts[FACT_PRACTICE]) + "</td><td>" +
                   (child.days.empty() ? std::string() : DayText(child.days.back(), true)) + "</td></tr>\n";
        }
        out += "</table>\n<p class=\"muted\">sicher, wiederholen, wird gelernt, üben: von den 200 Aufgaben der "
               "Tabellen Malnehmen und Teilen bis 10.</p>\n";
    }
    Legend(out);
    out += "</header>\n";
}

// A number of seconds as the page writes it: "4", "2,5".
static std::string SecondsText(float seconds)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(seconds));
    for (char* c = text; *c != '\0'; ++c)
        if (*c == '.')
            *c = ','; // German decimal comma
    return text;
}

void CReportPage::Legend(std::string& out) const
{
    const std::string run = std::to_string(MASTERED_RUN);
    const std::string recent = std::to_string(RECENT_OUTCOMES);
    std::string intervals;
    for (int stage = 0; stage < REVIEW_STAGES; ++stage)
        intervals += (stage == 0 ? "" : (stage + 1 == REVIEW_STAGES ? " und " : ", ")) +
                     std::to_string(REVIEW_INTERVAL_DAYS[stage]);
    out += "<h3>So lesen Sie die Tabellen</h3>\n"
           "<p>Jedes Feld ist eine Aufgabe, so wie sie auf den Äpfeln steht; 7 x 8 und 8 x 7 sind zwei Felder. "
           "Eine Aufgabe gilt als gelöst, wenn das Kind den Apfel mit der richtigen Antwort getroffen hat, "
           "und als verpasst, wenn der Apfel ein Pferd erreicht hat oder unten hinausgefallen ist.</p>\n"
           "<p class=\"quick\"><b>Schnell</b> heißt: Das Kind hat die Antwort in höchstens " +
           SecondsText(OWN_QUICK_SECONDS) +
           " Sekunden eingetippt und mit der Leertaste abgeschickt, gezählt ab dem Moment, in dem die Aufgabe "
           "ganz zu sehen war, oder ab seiner vorigen Antwort, wenn die später kam. Wer eine Aufgabe auswendig "
           "weiß, schafft das; wer sie noch ausrechnen muss, braucht meist länger. Bei Spielen aus der Zeit, "
           "bevor Ombrelux diese Zeit gemessen hat, zählt eine Antwort als schnell, wenn sie höchstens " +
           SecondsText(QUICK_SECONDS) +
           " Sekunden nach dem Erscheinen des Apfels kam. Eine Antwort, die auf einmal Äpfel mit "
           "verschiedenen Aufgaben getroffen hat (etwa 3 x 4 und 2 x 6), zählt für keine von ihnen.</p>\n"
           "<div class=\"legend\">\n";
    out += "<span class=\"swatch mastered\">✓ sicher</span><span>Die letzten " + run +
           " Male schnell gelöst, an mindestens zwei verschiedenen Tagen, und zuletzt nicht vor zu langer "
           "Zeit.</span>\n";
    out += "<span class=\"swatch due\">↻ wiederholen</span><span>War sicher, kam aber zu lange nicht mehr: "
           "Eine sichere Aufgabe soll nach " +
           intervals +
           " Tagen wiederkommen, die Pause wird jedes Mal länger, wenn sie dann wieder schnell gelöst ist. "
           "Ob sie noch sitzt, zeigt das nächste Mal.</span>\n";
    out += "<span class=\"swatch learning\">~ wird gelernt</span><span>Zuletzt gelöst, aber noch nicht " + run +
           "-mal hintereinander schnell, oder erst an einem Tag.</span>\n";
    out += "<span class=\"swatch practice\">! üben</span><span>Beim letzten Mal verpasst, oder von den letzten " +
           recent + " Malen öfter verpasst als gelöst.</span>\n";
    out += "<span class=\"swatch unseen\">· noch nicht gesehen</span><span>Kam noch auf keinem Apfel.</span>\n"
           "</div>\n";
}

void CReportPage::Grid(std::string& out, const ChildRecord& child, char op) const
{
    const bool multiply = op == 'x';
    out += "<figure>\n<figcaption>";
    out += multiply ? "Malnehmen" : "Teilen";
    out += "</figcaption>\n<table class=\"grid\">\n<tr><th>";
    out += multiply ? "x" : ":";
    out += "</th>";
    // Multiplication: rows the first factor, columns the second. Division:
    // rows the divisor, columns the quotient (56 : 7 = 8 stands in row 7,
    // column 8).
    for (int column = 1; column <= 10; ++column)
        out += "<th>" + std::string(multiply ? "" : "= ") + std::to_string(column) + "</th>";
    out += "</tr>\n";
    for (int row = 1; row <= 10; ++row)
    {
        out += "<tr><th>" + std::string(multiply ? "" : ": ") + std::to_string(row) + "</th>";
        for (int column = 1; column <= 10; ++column)
        {
            const int lhs = multiply ? row : row * column;
            const int rhs = multiply ? column : row;
            const FactRecord* fact = child.Find(op, lhs, rhs);
            const FactState state = fact == nullptr ? FACT_UNSEEN : fact->state;
            const std::string key = FactKeyText(op, lhs, rhs);
            std::string title = TaskText(op, lhs, rhs) + ": " + FactStateLabel(state);
            if (fact != nullptr)
                title += " – " + History(*fact);
            out += "<td class=\"";
            out += FactStateKey(state);
            out += "\" data-fact=\"" + key + "\" data-state=\"" + FactStateKey(state) + "\" title=\"" +
                   Escape(title) + "\"><b>" + std::to_string(lhs) + (multiply ? "·" : ":") + std::to_string(rhs) +
                   "</b><i>" + StateMark(state) + "</i></td>";
        }
        out += "</tr>\n";
    }
    out += "</table>\n</figure>\n";
}

void CReportPage::FactList(std::string& out, const std::vector<const FactRecord*>& facts) const
{
    out += "<ol class=\"facts\">\n";
    for (const FactRecord* fact : facts)
        out += "<li data-fact=\"" + FactKeyText(fact->op, fact->lhs, fact->rhs) + "\" data-state=\"" +
               FactStateKey(fact->state) + "\"><b>" + Escape(TaskText(*fact)) + "</b><span class=\"swatch " +
               FactStateKey(fact->state) + "\">" + StateMark(fact->state) + " " + FactStateLabel(fact->state) +
               "</span><br><span class=\"muted\">" + Escape(History(*fact)) + "</span></li>\n";
    out += "</ol>\n";
}

void CReportPage::Chart(std::string& out, const ChildRecord& child) const
{
    const std::size_t first = child.days.size() > CHART_DAYS ? child.days.size() - CHART_DAYS : 0;
    const std::size_t count = child.days.size() - first;
    if (count == 0)
        return;
    int most = 1;
    for (std::size_t i = first; i < child.days.size(); ++i)
        most = std::max(most, child.days[i].tasks);

    // Plot area: x from 50 to 650, y from 20 (top) to 170 (zero line).
    const double left = 50.0;
    const double right = 650.0;
    const double top = 20.0;
    const double bottom = 170.0;
    const double slot = (right - left) / static_cast<double>(count);
    const double barWidth = std::max(1.0, std::min(28.0, slot * 0.7));
    char text[256];

    out += "<svg class=\"chart\" width=\"700\" height=\"215\" "
           "viewBox=\"0 0 700 215\" role=\"img\" aria-label=\"Aufgaben und gelöster Anteil pro Spieltag\">\n";
    // Grid lines at 0, 50 and 100 % of the tallest day.
    for (int step = 0; step <= 2; ++step)
    {
        const double y = bottom - (bottom - top) * step / 2.0;
        std::snprintf(text, sizeof(text),
                      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#dfe4e7\"/>"
                      "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%d</text>"
                      "<text x=\"%.1f\" y=\"%.1f\">%d %%</text>\n",
                      left, y, right, y, left - 6, y + 4, (most * step + 1) / 2, right + 6, y + 4, 50 * step);
        out += text;
    }
    std::string line;
    for (std::size_t i = 0; i < count; ++i)
    {
        const DayRecord& day = child.days[first + i];
        const double centre = left + slot * (static_cast<double>(i) + 0.5);
        const double totalHeight = (bottom - top) * day.tasks / most;
        const double answeredHeight = (bottom - top) * day.answered / most;
        std::snprintf(text, sizeof(text),
                      "<g><title>%s: %d Aufgaben, %d gelöst (%s)</title>"
                      "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#d5dbdf\"/>"
                      "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#3f9f5f\"/></g>\n",
                      DayText(day, true).c_str(), day.tasks, day.answered, Percent(day.answered, day.tasks).c_str(),
                      centre - barWidth / 2, bottom - totalHeight, barWidth, totalHeight, centre - barWidth / 2,
                      bottom - answeredHeight, barWidth, answeredHeight);
        out += text;
        const double share = day.tasks > 0 ? static_cast<double>(day.answered) / day.tasks : 0.0;
        std::snprintf(text, sizeof(text), "%s%.1f,%.1f", line.empty() ? "" : " ", centre,
                      bottom - (bottom - top) * share);
        line += text;
    }
    out += "<polyline points=\"" + line + "\" fill=\"none\" stroke=\"#1d4e89\" stroke-width=\"2\"/>\n";
    for (std::size_t i = 0; i < count; ++i)
    {
        const DayRecord& day = child.days[first + i];
        const double share = day.tasks > 0 ? static_cast<double>(day.answered) / day.tasks : 0.0;
        std::snprintf(text, sizeof(text), "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\" fill=\"#1d4e89\"/>\n",
                      left + slot * (static_cast<double>(i) + 0.5), bottom - (bottom - top) * share,
                      count > 30 ? 2.0 : 3.5);
        out += text;
    }
    // Dates under the bars: every one when there are few, otherwise about eight.
    const std::size_t every = count <= 10 ? 1 : (count + 7) / 8;
    for (std::size_t i = 0; i < count; i += every)
    {
        std::snprintf(text, sizeof(text), "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n",
                      left + slot * (static_cast<double>(i) + 0.5), bottom + 18,
                      DayText(child.days[first + i], false).c_str());
        out += text;
    }
    out += "<text x=\"50\" y=\"208\">Balken: Aufgaben pro Spieltag (grün: gelöst, grau: verpasst) · "
           "Linie: Anteil gelöst</text>\n</svg>\n";
    if (first > 0)
        out += "<p class=\"muted\">Die letzten " + std::to_string(CHART_DAYS) + " von " +
               std::to_string(child.days.size()) + " Spieltagen.</p>\n";
}

void CReportPage::Child(std::string& out, const ChildRecord& child, int index) const
{
    out += "<section class=\"child\" id=\"kind-" + std::to_string(index) + "\" data-name=\"" + Escape(child.name) +
           "\">\n<h2>" + Escape(child.name) + "</h2>\n";

    out += "<p class=\"summary\">" + Number(child.games) + (child.games == 1 ? " Spiel" : " Spiele");
    if (child.practiceGames > 0)
        out += " (davon " + Number(child.practiceGames) + " im Übungsmodus)";
    out += " an " + Number(static_cast<long>(child.days.size())) + (child.days.size() == 1 ? " Tag" : " Tagen") +
           " · " + Number(child.tasks) + (child.tasks == 1 ? " Aufgabe" : " Aufgaben") + ", davon " +
           Percent(child.answered, child.tasks) + " gelöst";
    if (!child.days.empty())
        out += " · zuletzt gespielt am " + DayText(child.days.back(), true);
    out += "</p>\n";

    // How many cells of the two grids are in each state.
    int counts[FACT_STATE_COUNT] = {};
    CountStates(child, counts);
    out += "<div class=\"key\">";
    for (FactState state : {FACT_MASTERED, FACT_DUE, FACT_LEARNING, FACT_PRACTICE, FACT_UNSEEN})
        out += std::string("<span class=\"") + FactStateKey(state) + "\">" + StateMark(state) + " " +
               std::to_string(counts[state]) + " " + FactStateLabel(state) + "</span>";
    out += "<span class=\"muted\">(von 200 Aufgaben der beiden Tabellen)</span></div>\n";

    out += "<div class=\"grids\">\n";
    Grid(out, child, 'x');
    Grid(out, child, ':');
    out += "</div>\n";

    out += "<h3>Als Nächstes üben</h3>\n";
    const std::vector<const FactRecord*> weakest = child.Weakest(true, 10);
    if (weakest.empty())
    {
        out += "<p>Keine Aufgabe der beiden Tabellen muss gerade geübt werden: was schon kam, sitzt.</p>\n";
    }
    else
    {
        FactList(out, weakest);
        out += "<p class=\"practice-hint\">„Ombrelux Üben“ aus dem Menü übt genau diese Aufgaben (die geteilten nach F12): Es bringt sie "
               "öfter als andere, eine verpasste gleich wieder, bis sie sitzen. Dazu den Namen so eintippen wie "
               "hier oben.</p>\n";
    }

    int beyond = 0;
    int beyondMastered = 0;
    for (const auto& entry : child.facts)
        if (!entry.second.InTables())
        {
            ++beyond;
            if (entry.second.state == FACT_MASTERED)
                ++beyondMastered;
        }
    if (beyond > 0)
    {
        out += "<h3>Größere Zahlen (bis 20 und bis 99)</h3>\n<p>" + Number(beyond) +
               (beyond == 1 ? " Aufgabe" : " verschiedene Aufgaben") +
               " über das kleine Einmaleins hinaus, davon " + Number(beyondMastered) + " sicher.";
        const std::vector<const FactRecord*> weakBeyond = child.Weakest(false, 8);
        if (weakBeyond.empty())
        {
            out += "</p>\n";
        }
        else
        {
            out += " Am schwersten fallen noch:</p>\n";
            FactList(out, weakBeyond);
        }
    }

    out += "<h3>Verlauf</h3>\n";
    Chart(out, child);

    out += "<h3>Beste Punktzahlen</h3>\n";
    if (child.bestScores.empty())
    {
        out += "<p class=\"muted\">Noch keine Punktzahl in der Bestenliste.</p>\n";
    }
    else
    {
        out += "<ol class=\"scores\">";
        for (int score : child.bestScores)
            out += "<li>" + Number(score) + " Punkte</li>";
        out += "</ol>\n";
    }
    out += "</section>\n";
}

void CReportPage::Foot(std::string& out) const
{
    out += "<footer><p>Erstellt von ombrelux-report aus " + Escape(source) +
           ". Die Seite lädt nichts aus dem Internet und lässt sich offline öffnen und drucken.</p></footer>\n"
           "</body>\n</html>\n";
}

std::string CReportPage::Build(const std::vector<ChildRecord>& children, std::size_t childrenLeftOut) const
{
    // The page grows as it needs; nothing read from the file decides ahead
    // how much memory it takes.
    std::string out;
    out.reserve(64 * 1024);
    Head(out, children, childrenLeftOut);
    for (std::size_t i = 0; i < children.size(); ++i)
        Child(out, children[i], static_cast<int>(i + 1));
    Foot(out);
    return out;
}

std::string CReportPage::BuildEmpty(const std::string& who) const
{
    std::string out;
    Head(out, {});
    out += "<section class=\"notice\" id=\"kein-lernstand\">\n<h2>Noch kein Lernstand</h2>\n<p>";
    if (who.empty())
        out += "Bisher hat noch niemand eine Runde Ombrelux gespielt, seit das Spiel sich die Aufgaben merkt.";
    else
        out += "Für „" + Escape(who) + "“ ist noch kein Spiel aufgezeichnet.";
    out += " Nach dem nächsten Spiel steht hier, welche Aufgaben schon sitzen.</p>\n</section>\n";
    Foot(out);
    return out;
}
