// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/CReportPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/Translate.h"
#include "report/CClassOverview.h"
#include "report/CReportLanguage.h"
#include "report/CWeeklyProgress.h"
#include "scores/CLearningRecordReader.h"

// Writes the whole Lernstand page as one HTML string, style sheet and SVG charts included. Build
// sets the order: Head opens the document, the class parts follow when there is more than one
// child, then one Child section each, and Foot closes what Head opened. The methods append to the
// same string, and some helpers leave an element open for their caller to close. A child's place
// in the vector ties the parts together: it makes the anchors and indexes the class and weekly
// figures. Texts and numbers follow the language selected at the moment of the call, so that
// choice comes before Build.
static constexpr std::size_t MAX_CHILDREN_SHOWN = CLearningRecordReader::MAX_CHILDREN;
// Both limits come from the reader itself, so the sentence in Head about children left out names
// the numbers the reader works with.
static constexpr std::size_t MAX_OUTCOMES_SHOWN = CLearningRecordReader::MAX_OUTCOMES;

// The page's own style sheet. Colours: green sicher, blue wiederholen,
// yellow wird gelernt, red üben, grey not yet seen; each state also has its
// own mark and a tooltip, so the grid reads without colour too. The five
// shades differ in lightness by at least 10 (CIE L*, 0 black to 100 white)
// as they are, in greyscale and under a simulated red or green blindness
// (deuteranopia, protanopia), so a black-and-white print tells them apart as
// well: unseen lightest (L* 96), then learning (83), due (67), mastered
// (55), practice darkest (37). The class part's shades are ramps of
// lightness too, and every cell also carries its number: dark text on the
// four lighter steps, white only on the darkest, each at least 4.5:1 as
// WCAG AA asks of small text (white on the middle steps reached 3.1:1).
static const char* const STYLE = R"css(
:root { --ink: #1f2a33; --muted: #5b6770; --line: #c9d1d6;
  --mastered: #3f955a; --mastered-ink: #04200c; --learning: #f2c94c; --learning-ink: #3d2d00;
  --practice: #a3262f; --practice-ink: #ffffff; --unseen: #f3f5f6; --unseen-ink: #5f6b74;
  --due: #88a5d1; --due-ink: #0c1f3d; }
* { box-sizing: border-box; }
body { margin: 0; padding: 24px; font-family: "DejaVu Sans", "Noto Sans", Arial, sans-serif;
  color: var(--ink); background: #f6f8f9; line-height: 1.4; }
header.page, section.child, section.notice, section.class { max-width: 1180px; margin: 0 auto 28px;
  background: #fff; border: 1px solid var(--line); border-radius: 10px; padding: 20px 28px; }
h1 { margin: 0 0 4px; font-size: 26px; }
h2 { margin: 0 0 4px; font-size: 24px; }
h3 { margin: 22px 0 8px; font-size: 17px; }
p { margin: 4px 0; }
.muted { color: var(--muted); }
table.overview { border-collapse: collapse; font-size: 14px; }
table.overview th, table.overview td { padding: 3px 10px; border-bottom: 1px solid var(--line); text-align: end; }
table.overview th:first-child, table.overview td:first-child { text-align: start; }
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
table.grid th { font-size: 13px; color: var(--muted); font-weight: bold; padding: 0 4px; white-space: nowrap; }
table.grid td { width: 46px; height: 40px; text-align: center; border-radius: 5px;
  font-size: 13px; padding: 0; line-height: 1.1; }
table.grid td b { display: block; font-size: 13px; }
table.grid td i { display: block; font-style: normal; font-size: 12px; }
ol.facts { margin: 0; padding-inline-start: 26px; columns: 2; column-gap: 40px; }
ol.facts li { margin: 3px 0; break-inside: avoid; }
ol.facts .swatch { min-width: 0; font-weight: normal; padding: 0 6px; margin-inline-start: 6px; font-size: 13px; }
ol.scores { margin: 0; padding-inline-start: 26px; }
svg.chart { max-width: 100%; height: auto; }
svg.chart text { font-family: inherit; font-size: 12px; fill: var(--muted); }
.class-parts { display: flex; flex-wrap: wrap; gap: 18px 32px; align-items: flex-start; }
.heatmaps { display: flex; flex-wrap: wrap; gap: 18px; }
table.heat td { width: 40px; height: 34px; }
table.heat td i { font-size: 14px; font-weight: bold; }
.h0 { background: #f7f7f5; color: #5b6770; }
.h1 { background: #fcd9b6; color: #4d2600; }
.h2 { background: #f6ad72; color: #3d1a00; }
.h3 { background: #dc6a3c; color: #1f0a00; }
.h4 { background: #9f2d1c; color: #ffffff; }
.s0 { background: #f4f6f8; color: #4b5963; }
.s1 { background: #d0e4f0; color: #0f3552; }
.s2 { background: #a1cbe2; color: #0f3552; }
.s3 { background: #5799c6; color: #0b2236; }
.s4 { background: #205f8f; color: #ffffff; }
.shades { display: flex; flex-wrap: wrap; gap: 4px; align-items: center; font-size: 13px; margin: 6px 0; }
.shades span { padding: 1px 7px; border-radius: 4px; }
ol.hardest { margin: 0; padding-inline-start: 26px; }
ol.hardest li { margin: 2px 0; }
ol.hardest summary { cursor: pointer; }
ol.hardest .names { margin: 2px 0 6px; color: var(--muted); font-size: 14px; }
table.matrix { border-collapse: collapse; font-size: 13px; }
table.matrix th { font-weight: bold; color: var(--muted); padding: 1px 3px; }
table.matrix th.name, table.matrix td.name { text-align: start; padding-inline-end: 8px; color: var(--ink);
  white-space: nowrap; }
table.matrix td { text-align: center; padding: 1px 3px; min-width: 30px; border: 1px solid #fff; }
table.matrix td.gap, table.matrix th.gap { min-width: 8px; padding: 0; background: none; border: none; }
[dir="rtl"] table.grid, [dir="rtl"] svg.chart { direction: ltr; }
.part { break-inside: avoid; }
h2, h3, figcaption { break-after: avoid; }
/* A phone's width: each state's text under its swatch, across the column. */
@media (max-width: 600px) {
  body { padding: 8px; }
  header.page, section.child, section.notice, section.class { padding: 14px 12px; }
  .legend { grid-template-columns: 1fr; gap: 2px; }
  .legend .swatch { justify-self: start; margin-top: 8px; }
}
footer { max-width: 1180px; margin: 0 auto; font-size: 13px; color: var(--muted); }
@page { size: A4; margin: 12mm; }
@page klasse { size: A4 landscape; margin: 9mm; }
@media print {
  body { background: #fff; padding: 0; font-size: 12px; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  table.overview { font-size: 10px; line-height: 1.25; }
  table.overview th, table.overview td { padding: 0 7px; }
  /* The overview, the class's chart and the legend share one page. */
  section.overview h3 { margin: 8px 0 3px; }
  section.overview svg.chart { width: 118mm; }
  .legend-part p, .legend { font-size: 11px; }
  .legend { gap: 3px 10px; margin-top: 8px; }
  table.overview a { color: inherit; text-decoration: none; }
  ol.facts li br, ol.facts li .muted { display: none; }
  header.page, section.child, section.notice, section.class { border: none; padding: 0; margin: 0 0 16px;
    max-width: none; }
  section.child { break-before: page; }
  /* Where the page came from and that it loads nothing: for the screen;
     on paper it would only take a page of its own. */
  footer { display: none; }
  header.class-page, section.class { page: klasse; }
  header.class-page { margin: 0 0 4px; }
  header.class-page h1 { font-size: 16px; }
  section.class h2 { font-size: 15px; }
  section.class h3 { font-size: 12px; margin: 4px 0 3px; }
  section.class p { font-size: 10px; margin: 1px 0; }
  .class-parts { flex-wrap: nowrap; gap: 18px; }
  .class-facts { flex: none; }
  .shades { font-size: 9px; margin: 2px 0; }
  ol.hardest { font-size: 10px; }
  ol.hardest li { margin: 0; }
  ol.hardest details > :not(summary) { display: none; }
  ol.hardest summary { list-style: none; }
  table.matrix { font-size: 8.5px; }
  table.matrix td, table.matrix th { padding: 0 2px; min-width: 19px; line-height: 1.25; }
  h1 { font-size: 20px; } h2 { font-size: 20px; } h3 { font-size: 14px; margin: 9px 0 3px; }
  .grids { gap: 14px; flex-wrap: nowrap; }
  table.grid { border-spacing: 2px; }
  table.grid th { font-size: 10px; padding: 0 2px; }
  table.grid td { width: 30px; height: 23px; font-size: 9px; }
  table.grid td b { font-size: 9px; } table.grid td i { font-size: 9px; }
  .summary { font-size: 12px; }
  .key { font-size: 11px; gap: 5px; margin-top: 6px; }
  .practice-hint { font-size: 10px; }
  ol.facts { font-size: 11px; }
  /* The child's two charts side by side, each half the width: with the
     grids and the lists they fill one A4 page. */
  .charts { display: flex; gap: 8mm; align-items: flex-start; }
  .charts > .part { flex: 1 1 0; min-width: 0; }
  svg.chart { width: 100%; }
  .chart-key, .weekly-part p { font-size: 9px; }
  ol.scores { columns: 5; font-size: 11px; }
  /* The class's heat maps after the grids' rules: in print the rows and
     columns name the fact, the cell shows the count. */
  .heatmaps { gap: 10px; flex-wrap: nowrap; }
  .heatmaps figure { flex: none; }
  table.heat { border-spacing: 1px; }
  table.heat th { font-size: 8px; padding: 0 1px; }
  table.heat td { width: 20px; height: 17px; }
  table.heat td b { display: none; } table.heat td i { font-size: 9px; }
}
)css";

// One state's mark: the cell shows it under the task, so the grid can be
// read without telling the colours apart.
static const char* StateMark(FactState state)
{
    // The switch has no default, so a compiler that checks enum switches can point here when a
    // state is added. Unseen leaves by break and shares the dot after the switch with a value
    // outside the enum.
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

// The word of a state in the page's language.
static const char* StateWord(FactState state)
{
    // The label is translated here, at the call, so the word follows the language in force while
    // the page is built.
    return Tr(FactStateLabel(state));
}

static std::string Number(long long value)
{
    return CReportLanguage::Number(value);
}

// A whole of 0 gives 0 percent, so a child or a day without tasks needs no test of its own before
// the call.
static std::string Percent(int part, int whole)
{
    return CReportLanguage::Percent(part, whole);
}

// Whole seconds, but tenths within a second of the limit of a quick answer:
// 10.4 s on a yellow cell must not read as 10 s, nor 4.3 s as 4 s.
static std::string Seconds(float seconds, float limit)
{
    // With a limit of 10, an answer of 10.4 s lies 0.4 away and is written "10,4 s", while 8.7 s
    // lies 1.3 away and is written "9 s". Exactly one second away already counts as far.
    const bool nearLimit = std::fabs(seconds - limit) < 1.0f;
    // TRANSLATORS: seconds, as in "10,4 s".
    return FormatText(Tr("%s s"), {CReportLanguage::Decimal(static_cast<double>(seconds), nearLimit ? 1 : 0)});
}

// When the page was made: date and time in the page's language.
static std::string LocalTime(std::time_t when)
{
    // localtime_r works in the caller's buffer instead of a shared one and returns null for a time
    // it cannot break down; the date is then left empty.
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr)
        return "";
    char clock[16];
    std::snprintf(clock, sizeof(clock), "%02d:%02d", local.tm_hour, local.tm_min);
    // TRANSLATORS: date and time the page was made, as in "15.12.2026, 10:00 Uhr".
    return FormatText(Tr("%1$s, %2$s Uhr"),
                      {CReportLanguage::Date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, true), clock});
}

// The local date of a moment in the page's language.
static std::string LocalDate(long long when)
{
    // Takes the long long the records use for moments and shows the day in this machine's time
    // zone. Like LocalTime it gives an empty text if the moment cannot be broken down.
    const std::time_t moment = static_cast<std::time_t>(when);
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr)
        return "";
    return CReportLanguage::Date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, true);
}

static std::string DayText(const DayRecord& day, bool withYear)
{
    return CReportLanguage::Date(day.year, day.month, day.day, withYear);
}

// Adds the point x, y to the points of an SVG polyline or polygon.
static void AddPoint(std::string& points, double x, double y)
{
    // The separating space depends on points being empty, so each line needs a fresh string. Two
    // calls with 50, 170 and 80, 20 give "50.0,170.0 80.0,20.0". SVG wants the point as decimal
    // sign whatever the page's language, hence snprintf and not CReportLanguage::Decimal.
    char text[48];
    std::snprintf(text, sizeof(text), "%s%.1f,%.1f", points.empty() ? "" : " ", x, y);
    points += text;
}

// The texts of a list, separated as the language separates them ("a, b").
static std::string Listed(const std::vector<std::string>& items)
{
    // An empty list gives an empty text and a single item stands without a separator. Nothing is
    // escaped here; callers that write the result into HTML pass it through Escape once, as a
    // whole.
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0)
            // TRANSLATORS: what stands between two items of a list.
            text += TrP("Aufzählung", ", ");
        text += items[i];
    }
    return text;
}

// The tooltip of a cell or list entry: how often the fact came and how it went.
static std::string History(const FactRecord& fact)
{
    // The fact must have at least one outcome, because history.back() is read below. Grid makes
    // sure by calling this for facts the child's record holds and not for the empty cells.
    const unsigned long came = fact.history.size();
    const unsigned long answered = static_cast<unsigned long>(fact.answered);
    std::vector<std::string> parts = {
        FormatText(TrN("%s-mal gekommen", "%s-mal gekommen", came), {Number(static_cast<long long>(came))}),
        FormatText(TrN("%s-mal gelöst", "%s-mal gelöst", answered), {Number(fact.answered)})};
    // The child's own time where the game measured it, else the time the
    // apple was on its way.
    for (auto it = fact.history.rbegin(); it != fact.history.rend(); ++it)
    {
        // Goes from the newest outcome back to the first solved one that has a time, then stops. A
        // negative number means the time is not known; a solved outcome with neither time is
        // passed over, and if none has one, the tooltip names no time.
        if (it->kind != OUTCOME_ANSWERED)
            continue;
        // The two times are measured from different moments, so each has its own wording ("in" or
        // "nach") and its own limit, which decides when Seconds shows tenths.
        if (it->ownSeconds >= 0.0f)
            // TRANSLATORS: the child's own answer time, as in "zuletzt gelöst in 3 s".
            parts.push_back(FormatText(Tr("zuletzt gelöst in %s"), {Seconds(it->ownSeconds, OWN_QUICK_SECONDS)}));
        else if (it->seconds >= 0.0f)
            parts.push_back(FormatText(Tr("zuletzt gelöst nach %s"), {Seconds(it->seconds, QUICK_SECONDS)}));
        else
            continue;
        break;
    }
    // Told in addition to the time above: a fact solved in the past and missed the last time shows
    // both. A solved last outcome adds nothing here.
    const TaskOutcome& last = fact.history.back();
    if (last.kind == OUTCOME_HORSE)
        parts.push_back(Tr("zuletzt bis zum Pferd gefallen"));
    else if (last.kind == OUTCOME_FELL)
        parts.push_back(Tr("zuletzt unten hinausgefallen"));
    // Day 0 has its own sentence because "seit 0 Tagen" would not read as a sentence; from day 1
    // on, the count picks singular or plural.
    if (fact.state == FACT_DUE && fact.daysPastDue == 0)
        parts.push_back(Tr("seit heute zum Wiederholen fällig"));
    else if (fact.state == FACT_DUE)
        parts.push_back(FormatText(TrN("seit %s Tag zum Wiederholen fällig", "seit %s Tagen zum Wiederholen fällig",
                                       static_cast<unsigned long>(fact.daysPastDue)),
                                   {Number(fact.daysPastDue)}));
    return Listed(parts);
}

// How many of the 200 cells of the two grids are in each state.
static void CountStates(const ChildRecord& child, int counts[FACT_STATE_COUNT])
{
    // Adds to counts without clearing them, so the caller has to hand over zeros. Division is
    // walked as a * b : a, which for a = 7 and b = 8 is 56 : 7; that gives the same 100 tasks as
    // the division grid and avoids tasks that do not divide evenly.
    for (int a = 1; a <= 10; ++a)
        for (int b = 1; b <= 10; ++b)
        {
            ++counts[child.StateOf('x', a, b)];
            ++counts[child.StateOf(':', a * b, a)];
        }
}

// The shade of part of whole in five steps of lightness: none, up to a
// quarter, up to a half, up to three quarters, more.
static int ShadeStep(int part, int whole)
{
    // Compares whole numbers by multiplying out, so the limits are exact, without rounding. Of 20,
    // 5 gives 4 * 5 = 20 and step 1, 6 gives 24 and then 12, so step 2, 15 gives 60 of 60 and step
    // 3, and 16 gives step 4. Nothing at all, or an empty whole, is step 0.
    if (part <= 0 || whole <= 0)
        return 0;
    if (4 * part <= whole)
        return 1;
    if (2 * part <= whole)
        return 2;
    if (4 * part <= 3 * whole)
        return 3;
    return 4;
}

// The five shades of prefix ("h" or "s") with what each stands for.
static std::string ShadeKey(const char* prefix)
{
    std::string key = "<div class=\"shades\">";
    // limits and quarters put the borders of ShadeStep into words and have to change together with
    // it. Step 3 reads "up to 3 of 4" and step 4 "over 3 of 4", hence the 3 twice. The null of
    // step 0 is not passed to Tr, as that step shows the number 0. N_ marks the texts for the
    // catalogue and Tr looks them up in the loop.
    const char* const limits[] = {nullptr, N_("bis %s"), N_("bis %s"), N_("bis %s"), N_("über %s")};
    const int quarters[] = {0, 1, 2, 3, 3};
    for (int step = 0; step <= 4; ++step)
    {
        key += std::string("<span class=\"") + prefix + std::to_string(step) + "\">";
        key += step == 0 ? Number(0) : FormatText(Tr(limits[step]), {Percent(quarters[step], 4)});
        key += "</span>";
    }
    return key + "</div>\n";
}

CReportPage::CReportPage(std::time_t when, const std::string& database) : generated(when), source(database)
{
}

// Both kinds of quotes are replaced as well, so the result fits into an attribute as well as
// between tags. It must be applied once only: a second pass would turn "&lt;" into "&amp;lt;".
// Bytes of multi-byte UTF-8 characters go through unchanged, since none of them equals one of the
// five signs.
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

// The form for data-fact attributes: no spaces, plain digits without grouping and the same in each
// language, such as "7x8" or "56:7". What the reader sees is written by TaskText or by the grids
// themselves.
std::string CReportPage::FactKeyText(char op, int lhs, int rhs)
{
    return std::to_string(lhs) + (op == 'x' ? "x" : ":") + std::to_string(rhs);
}

std::string CReportPage::TaskText(char op, int lhs, int rhs, bool withResult)
{
    std::string text = std::to_string(lhs) + (op == 'x' ? " x " : " : ") + std::to_string(rhs);
    // An op other than 'x' counts as division here. A divisor of 0 gives the result 0, because the
    // division itself would be undefined and could end the program.
    if (withResult)
        text += " = " + std::to_string(op == 'x' ? lhs * rhs : (rhs != 0 ? lhs / rhs : 0));
    return text;
}

// A task in running text that no line breaks apart and that reads left to
// right in a right-to-left page too.
static std::string Unit(const std::string& task)
{
    // Replaces spaces byte by byte, which UTF-8 allows because a space byte is not part of a
    // longer character. In a right-to-left page the result carries a bdi element, so it belongs
    // between tags and must not be escaped or put into an attribute.
    std::string kept;
    for (char c : task)
        kept += c == ' ' ? std::string("\u00a0") : std::string(1, c);
    return CReportLanguage::Ltr(kept);
}

// "7 x 8 = 56" or "56 : 7 = 8", as the apples show the task.
static std::string FactTask(const FactRecord& fact)
{
    // Gives plain text. FactList escapes it first and adds the direction markup after that.
    return CReportPage::TaskText(fact.op, fact.lhs, fact.rhs, true);
}

void CReportPage::Head(std::string& out, const std::vector<ChildRecord>& children,
                       std::size_t childrenLeftOut) const
{
    // The same test as in Build. The two have to agree: for one child or none the legend is
    // written here, for more Build writes it after the overview. If they differed, the legend
    // would appear twice or not at all.
    const bool wholeClass = children.size() > 1;
    out += "<!DOCTYPE html>\n<html " + CReportLanguage::HtmlAttributes() +
           ">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    out += Tr("Ombrelux – Lernstand");
    out += "</title>\n<style>";
    // The style sheet goes into the page itself, so the page needs no second file and opens
    // without a network.
    out += STYLE;
    out += std::string("</style>\n</head>\n<body>\n<header class=\"page") + (wholeClass ? " class-page" : "") +
           "\">\n<h1>" + Tr("Ombrelux – Lernstand im Einmaleins") + "</h1>\n";
    out += "<p class=\"muted\">" + Escape(FormatText(Tr("Stand: %s"), {LocalTime(generated)})) + "</p>\n";
    // The attribute carries the bare digits for programs that read the page, while the sentence
    // carries the number in the language's form. The other data attributes with counts keep to the
    // same split.
    if (childrenLeftOut > 0)
        out += "<p class=\"left-out\" data-left-out=\"" + std::to_string(childrenLeftOut) + "\"><b>" +
               FormatText(TrN("%s weiteres Kind ist nicht gezeigt.", "%s weitere Kinder sind nicht gezeigt.",
                              childrenLeftOut),
                          {Number(static_cast<long long>(childrenLeftOut))}) +
               "</b> " +
               FormatText(Tr("Die Seite zeigt höchstens %1$s Kinder (nach dem Namen) mit zusammen höchstens %2$s "
                             "Aufgaben. Mit --name NAME zeigt ombrelux-report ein einzelnes Kind."),
                          {Number(static_cast<long long>(MAX_CHILDREN_SHOWN)),
                           Number(static_cast<long long>(MAX_OUTCOMES_SHOWN))}) +
               "</p>\n";
    // Games dated after the page: said plainly, since they are left out of
    // everything the page shows.
    long long later = 0;
    // Starts at 0 and is read only when later is above 0, that is, when some child has games dated
    // after the page.
    long long latest = 0;
    // The notice speaks for the whole page, so the games are added up over the children and the
    // date is the latest one of them all.
    for (const ChildRecord& child : children)
    {
        later += child.laterGames;
        latest = std::max(latest, child.latestLater);
    }
    if (later > 0)
        out += "<p class=\"left-out later\" data-later-games=\"" + std::to_string(later) + "\"><b>" +
               FormatText(TrN("%1$s Spiel trägt ein späteres Datum als diese Seite (%2$s) und ist nicht mitgezählt.",
                              "%1$s Spiele tragen ein späteres Datum als diese Seite (bis %2$s) und sind nicht "
                              "mitgezählt.",
                              static_cast<unsigned long>(later)),
                          {Number(later), LocalDate(latest)}) +
               "</b> " +
               Tr("Die Seite zeigt den Stand zu ihrer eigenen Zeit. Meist geht die Uhr eines Rechners falsch; dann "
                  "stimmen auch die Tage dieser Spiele nicht.") +
               "</p>\n";
    // With the whole class, the class part follows the title and the
    // overview and the legend come after it.
    if (!wholeClass)
        Legend(out);
    out += "</header>\n";
}

void CReportPage::Overview(std::string& out, const std::vector<ChildRecord>& children) const
{
    // The whole class at a glance; each name leads to the child's section.
    out += std::string("<div class=\"part\">\n<h3>") + Tr("Überblick") + "</h3>\n<table class=\"overview\">\n<tr><th>" +
           Tr("Kind") +
           "</th><th>" + Tr("Spiele") + "</th><th>" + Tr("Tage") + "</th><th>" + Tr("Aufgaben") + "</th><th>" +
           Tr("gelöst") + "</th>";
    // The order of these four states is the order of the four count cells written for each child
    // below; a change to one needs the other. Unseen has no column.
    for (FactState state : {FACT_MASTERED, FACT_DUE, FACT_LEARNING, FACT_PRACTICE})
        out += std::string("<th>") + StateMark(state) + " " + StateWord(state) + "</th>";
    out += std::string("<th>") + Tr("zuletzt gespielt") + "</th></tr>\n";
    // The link target counts from 1, as Build does when it hands the index to Child. Links and
    // sections meet only as long as both walk the same vector in the same order.
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        const ChildRecord& child = children[i];
        // Has to start at zero for each child, since CountStates adds to what it finds.
        int counts[FACT_STATE_COUNT] = {};
        CountStates(child, counts);
        // A child may have no day of play, and back() on an empty vector is undefined, so the last
        // cell then stays empty. The share needs no such test, as Percent gives 0 for no tasks.
        out += "<tr><td><a href=\"#kind-" + std::to_string(i + 1) + "\">" + Escape(child.name) + "</a></td><td>" +
               Number(child.games) + "</td><td>" + Number(static_cast<long long>(child.days.size())) + "</td><td>" +
               Number(child.tasks) + "</td><td>" + Percent(child.answered, child.tasks) + "</td><td>" +
               std::to_string(counts[FACT_MASTERED]) + "</td><td>" + std::to_string(counts[FACT_DUE]) + "</td><td>" +
               std::to_string(counts[FACT_LEARNING]) +
               "</td><td>" + std::to_string(counts[FACT_PRACTICE]) + "</td><td>" +
               (child.days.empty() ? std::string() : DayText(child.days.back(), true)) + "</td></tr>\n";
    }
    out += std::string("</table>\n<p class=\"muted\">") +
           Tr("sicher, wiederholen, wird gelernt, üben: von den 200 Aufgaben der Tabellen Malnehmen und Teilen "
              "bis 10.") +
           "</p>\n</div>\n";
}

// The overview has to be made from this same vector: its facts hold positions in children, which
// Names and TableMatrix use without checking them.
void CReportPage::ClassPart(std::string& out, const std::vector<ChildRecord>& children,
                            const CClassOverview& overview) const
{
    out += std::string("<section class=\"class\" id=\"klasse\" data-children=\"") +
           std::to_string(children.size()) + "\">\n<h2>" + Tr("Die Klasse auf einen Blick") + "</h2>\n<p>" +
           FormatText(TrN("%s Kind.", "%s Kinder.", children.size()),
                      {Number(static_cast<long long>(children.size()))}) +
           " " +
           Tr("Jedes Feld zeigt, wie viele Kinder die Aufgabe gerade üben sollten: als Zahl und als Farbe, je "
              "dunkler, desto mehr.") +
           "</p>\n<div class=\"class-parts\">\n<div class=\"class-facts\">\n<div class=\"heatmaps\">\n";
    // The two maps go into one flex row, which wraps on a narrow screen; one key below serves
    // both, as they use the same shades.
    HeatMap(out, overview, children, 'x');
    HeatMap(out, overview, children, ':');
    out += "</div>\n" + ShadeKey("h");
    out += std::string("<h3>") + Tr("Die schwersten Aufgaben der Klasse") + "</h3>\n";
    Hardest(out, overview, children);
    // The 19 comes from ten tasks 7 x 1 to 7 x 10 and ten tasks 1 x 7 to 10 x 7, with 7 x 7 in
    // both. The examples are already HTML from Unit, so this text is written without Escape.
    out += std::string("</div>\n<div class=\"class-tables\">\n<h3>") + Tr("Sicher je Reihe") + "</h3>\n<p>" +
           FormatText(Tr("Je Kind und Reihe: wie viel Prozent ihrer Aufgaben sicher sind. Zu %1$s gehören die 19 "
                         "Aufgaben mit der 7 (%2$s bis %3$s und %4$s bis %5$s), zu %6$s die 10 Aufgaben von %7$s "
                         "bis %8$s."),
                      {Unit("x7"), Unit("7 x 1"), Unit("7 x 10"), Unit("1 x 7"), Unit("10 x 7"), Unit(":7"),
                       Unit("7 : 7"), Unit("70 : 7")}) +
           "</p>\n";
    // Writes the complete table. The key after it uses the prefix "s" and so shows the shades of
    // the matrix cells, not those of the heat maps.
    TableMatrix(out, overview, children);
    out += ShadeKey("s") + "</div>\n</div>\n</section>\n";
}

// The names of the children of a fact, in the list's form.
static std::string Names(const CClassOverview::Fact& fact, const std::vector<ChildRecord>& children)
{
    // fact.children holds positions in children, not names. The names come back raw: the caller
    // escapes the finished text, together with the words around it.
    std::vector<std::string> names;
    for (std::size_t child : fact.children)
        names.push_back(children[child].name);
    return Listed(names);
}

// The start of a grid of op: its caption, its table of class tableClass and
// the row of column numbers. Multiplication: rows the first factor, columns
// the second. Division: rows the divisor, columns the quotient (56 : 7 = 8
// stands in row 7, column 8).
static void GridStart(std::string& out, char op, const char* tableClass)
{
    // Leaves the table and the figure open: the caller adds the ten rows and then closes both. The
    // heads of the division columns read "= 8", so that row ": 7" and column "= 8" together say 56
    // : 7 = 8.
    const bool multiply = op == 'x';
    out += std::string("<figure>\n<figcaption>") + (multiply ? Tr("Malnehmen") : Tr("Teilen")) +
           "</figcaption>\n<table class=\"" + tableClass + "\">\n<tr><th>" + (multiply ? "x" : ":") + "</th>";
    for (int column = 1; column <= 10; ++column)
        out += "<th>" + std::string(multiply ? "" : "= ") + std::to_string(column) + "</th>";
    out += "</tr>\n";
}

void CReportPage::HeatMap(std::string& out, const CClassOverview& overview, const std::vector<ChildRecord>& children,
                          char op) const
{
    // Uses the layout of Grid, so a task stands in the same place in the class's map and in the
    // child's grid.
    const bool multiply = op == 'x';
    GridStart(out, op, "grid heat");
    for (int row = 1; row <= 10; ++row)
    {
        out += "<tr><th>" + std::string(multiply ? "" : ": ") + std::to_string(row) + "</th>";
        for (int column = 1; column <= 10; ++column)
        {
            // Cell takes true for division as its first argument, hence the negation. The task
            // printed in the field comes from the fact it returns and is not worked out here
            // again.
            const CClassOverview::Fact& fact = overview.Cell(!multiply, row, column);
            const std::size_t count = fact.children.size();
            // A title attribute holds no markup, so the direction is set with LtrText's characters
            // and not with Ltr's element. The text stays raw until it is escaped as a whole below.
            std::string title = CReportLanguage::LtrText(TaskText(op, fact.lhs, fact.rhs, true)) + ": " +
                                FormatText(TrN("%s Kind übt sie", "%s Kinder üben sie", count),
                                           {Number(static_cast<long long>(count))});
            // Without a child there is nothing to list, so the dash is left out too.
            if (count > 0)
                title += " – " + Names(fact, children);
            // The shade measures the count against the whole class. In a class of 24, 6 children
            // give 4 * 6 = 24 and class h1, while 7 give 28, then 14, and class h2.
            out += "<td class=\"h" +
                   std::to_string(ShadeStep(static_cast<int>(count), static_cast<int>(overview.Children()))) +
                   "\" data-fact=\"" + FactKeyText(op, fact.lhs, fact.rhs) + "\" data-children=\"" +
                   std::to_string(count) + "\" title=\"" + Escape(title) + "\"><b>" + std::to_string(fact.lhs) +
                   (multiply ? "·" : ":") + std::to_string(fact.rhs) + "</b><i>" +
                   Number(static_cast<long long>(count)) + "</i></td>";
        }
        out += "</tr>\n";
    }
    out += "</table>\n</figure>\n";
}

void CReportPage::Hardest(std::string& out, const CClassOverview& overview,
                          const std::vector<ChildRecord>& children) const
{
    // The pointers lead into overview, which has to outlive their use here. The order is the one
    // Hardest returns, and the numbered list keeps it.
    const std::vector<const CClassOverview::Fact*> hardest = overview.Hardest(HARDEST_FACTS);
    // Returns before the list is opened, so a class with nothing to practise gets a sentence and
    // not an empty list.
    if (hardest.empty())
    {
        out += std::string("<p>") + Tr("Keine Aufgabe der beiden Tabellen muss gerade von einem Kind geübt werden.") +
               "</p>\n";
        return;
    }
    out += "<ol class=\"hardest\">\n";
    for (const CClassOverview::Fact* fact : hardest)
    {
        const std::size_t count = fact->children.size();
        // The names wait in a details element and show when the line is opened. In print the style
        // sheet hides them, so a printed page shows the counts alone.
        out += "<li data-fact=\"" + FactKeyText(fact->op, fact->lhs, fact->rhs) + "\" data-children=\"" +
               std::to_string(count) + "\"><details><summary><b>" +
               Unit(TaskText(fact->op, fact->lhs, fact->rhs, true)) + "</b> – " +
               FormatText(TrN("%s Kind übt sie", "%s Kinder üben sie", count),
                          {Number(static_cast<long long>(count))}) +
               "</summary><p class=\"names\">" + Escape(Names(*fact, children)) + "</p></details></li>\n";
    }
    out += "</ol>\n";
}

void CReportPage::TableMatrix(std::string& out, const CClassOverview& overview,
                              const std::vector<ChildRecord>& children) const
{
    out += std::string("<table class=\"matrix\">\n<tr><th class=\"name\">") + Tr("Kind") + "</th>";
    // The head has to write the same cells as each row below: the multiplication tables, one empty
    // gap cell, the division tables. A difference would shift the numbers under the wrong heads.
    for (int divide = 0; divide <= 1; ++divide)
    {
        if (divide != 0)
            out += "<th class=\"gap\"></th>";
        for (int table = 1; table <= CClassOverview::TABLES; ++table)
            out += "<th>" + CReportLanguage::Ltr((divide != 0 ? ":" : "x") + std::to_string(table)) + "</th>";
    }
    out += "</tr>\n";
    // c is at the same time the row, the child's position in overview and, plus 1, the number of
    // the child's section that the name links to.
    for (std::size_t c = 0; c < children.size(); ++c)
    {
        out += "<tr data-child=\"" + Escape(children[c].name) + "\"><td class=\"name\"><a href=\"#kind-" +
               std::to_string(c + 1) + "\">" + Escape(children[c].name) + "</a></td>";
        for (int divide = 0; divide <= 1; ++divide)
        {
            if (divide != 0)
                out += "<td class=\"gap\"></td>";
            // Depends on the operation but not on the table: a multiplication table holds more
            // facts than a division table, as the sentence above the matrix explains.
            const int total = CClassOverview::FactsInTable(divide != 0);
            for (int table = 1; table <= CClassOverview::TABLES; ++table)
            {
                const int sure = overview.MasteredInTable(c, divide != 0, table);
                // With 12 of 19 facts mastered the share is 63.2 and the cell shows 63. The cell
                // has no percent sign, since the sentence above the matrix says that the numbers
                // are percent.
                const int share = static_cast<int>(std::lround(100.0 * sure / total));
                const std::string label = (divide != 0 ? ":" : "x") + std::to_string(table);
                // The shade is taken from the counts, not from the rounded share: 12 of 19 gives
                // 48 against 19, 24 against 19 and 48 against 57, so step 3. The tooltip shows the
                // two counts behind the share.
                out += "<td class=\"s" + std::to_string(ShadeStep(sure, total)) + "\" data-table=\"" + label +
                       "\" data-mastered=\"" + std::to_string(sure) + "\" title=\"" +
                       Escape(FormatText(Tr("%1$s, %2$s: %3$s von %4$s Aufgaben sicher"),
                                         {children[c].name, CReportLanguage::LtrText(label), Number(sure),
                                          Number(total)})) +
                       "\">" + Number(share) + "</td>";
            }
        }
        out += "</tr>\n";
    }
    out += "</table>\n";
}

void CReportPage::Legend(std::string& out) const
{
    // The shares come from the model's own constants, so the legend follows if those change.
    // lround is needed because a product such as 0.29 * 100 lands just below 29 and a plain cast
    // would cut it to 28.
    const std::string target = Percent(static_cast<int>(std::lround(TARGET_RECALL * 100.0)), 100);
    const std::string forgotten = Percent(static_cast<int>(std::lround(FORGOTTEN_RECALL * 100.0)), 100);
    // The legend stays whole on one printed page.
    out += std::string("<div class=\"part legend-part\">\n<h3>") + Tr("So lesen Sie die Tabellen") + "</h3>\n<p>" +
           FormatText(Tr("Jedes Feld ist eine Aufgabe, so wie sie auf den Äpfeln steht; %1$s und %2$s sind zwei "
                         "Felder. Eine Aufgabe gilt als gelöst, wenn das Kind den Apfel mit der richtigen Antwort "
                         "getroffen hat, und als verpasst, wenn der Apfel ein Pferd erreicht hat oder unten "
                         "hinausgefallen ist."),
                      {CReportLanguage::Ltr("7 x 8"), CReportLanguage::Ltr("8 x 7")}) +
           "</p>\n<p class=\"model\">" +
           // TRANSLATORS: how the page judges a fact. FSRS is the name of the
           // memory model and stays as it is.
           Tr("Wie gut eine Aufgabe sitzt, schätzt Ombrelux mit einem Gedächtnismodell (FSRS), das aus jedem Apfel "
              "lernt: Es sagt voraus, wie wahrscheinlich das Kind die Aufgabe heute noch weiß und wie lange das "
              "hält. Ein verpasster Apfel zeigt, dass sie vergessen war; eine schnelle Antwort, dass das Kind sie "
              "weiß; eine langsame richtige Antwort, dass es sie mit Mühe noch weiß. Was nach einer Pause wieder "
              "gewusst wird, hält danach länger. Wie lange das bei diesem Kind hält, misst Ombrelux an seinen eigenen "
              "Antworten.") +
           "</p>\n<p class=\"quick\">" +
           // TRANSLATORS: what "schnell" (quick) means on the page; %1$s are
           // the seconds of the child's own time, %2$s those of older games.
           FormatText(Tr("<b>Schnell</b> heißt: Das Kind hat die Antwort in höchstens %1$s Sekunden eingetippt und "
                         "mit der Leertaste abgeschickt, gezählt ab dem Moment, in dem die Aufgabe ganz zu sehen war, "
                         "oder ab seiner vorigen Antwort, wenn die später kam; nicht schnell ist ein Treffer nach "
                         "Antworten, die nichts getroffen haben, während die Aufgabe zu sehen war (geraten). Bei "
                         "Spielen aus der Zeit, bevor Ombrelux diese Zeit gemessen hat, zählt eine Antwort als "
                         "schnell, wenn sie höchstens %2$s Sekunden nach dem Erscheinen des Apfels kam. Nichts über "
                         "das Gedächtnis sagen: eine Antwort, die auf einmal Äpfel mit verschiedenen Aufgaben "
                         "getroffen hat (etwa %3$s und %4$s), und im Übungsmodus eine Antwort, nachdem die gelöste "
                         "Aufgabe im selben Spiel zu sehen war."),
                      {Number(static_cast<long long>(std::lround(OWN_QUICK_SECONDS))),
                       Number(static_cast<long long>(std::lround(QUICK_SECONDS))), CReportLanguage::Ltr("3 x 4"),
                       CReportLanguage::Ltr("2 x 6")}) +
           "</p>\n<div class=\"legend\">\n";
    // One row per state, in the order shown. The array is built at each call, so the rules are in
    // the language in force. They are written as HTML without Escape, which means that a rule may
    // hold markup and a bare '<' in a translation would be read as a tag.
    const struct
    {
        FactState state;
        std::string rule;
    } rules[] = {
        // TRANSLATORS: %1$s is the share (90 %), %2$s the days (7).
        {FACT_MASTERED, FormatText(TrN("Zuletzt gelöst, und nach der Vorhersage weiß das Kind die Aufgabe auch in "
                                       "%2$s Tag noch mit mindestens %1$s Wahrscheinlichkeit.",
                                       "Zuletzt gelöst, und nach der Vorhersage weiß das Kind die Aufgabe auch in "
                                       "%2$s Tagen noch mit mindestens %1$s Wahrscheinlichkeit.",
                                       SURE_DAYS),
                                   {target, Number(SURE_DAYS)})},
        // TRANSLATORS: %s is the share (90 %).
        {FACT_DUE, FormatText(Tr("Schon einmal gelöst, aber die Wahrscheinlichkeit, dass das Kind sie heute noch "
                                 "weiß, ist unter %s gefallen: Jetzt ist eine Wiederholung am wirksamsten."),
                              {target})},
        {FACT_LEARNING, Tr("Zuletzt gelöst, und das Kind weiß sie jetzt noch, aber nach der Vorhersage noch nicht "
                           "eine Woche lang sicher.")},
        // TRANSLATORS: %s is the share (50 %).
        {FACT_PRACTICE, FormatText(Tr("Beim letzten Mal verpasst, oder nach der Vorhersage wahrscheinlich "
                                      "vergessen (unter %s)."),
                                   {forgotten})},
        {FACT_UNSEEN, Tr("Kam noch auf keinem Apfel.")},
    };
    // The swatch takes its mark, word and class from the same three helpers as the fields of the
    // grids, so the legend cannot show a sign that differs from theirs.
    for (const auto& rule : rules)
        out += std::string("<span class=\"swatch ") + FactStateKey(rule.state) + "\">" + StateMark(rule.state) + " " +
               StateWord(rule.state) + "</span><span>" + rule.rule + "</span>\n";
    out += "</div>\n</div>\n";
}

void CReportPage::Grid(std::string& out, const ChildRecord& child, char op) const
{
    const bool multiply = op == 'x';
    GridStart(out, op, "grid");
    for (int row = 1; row <= 10; ++row)
    {
        out += "<tr><th>" + std::string(multiply ? "" : ": ") + std::to_string(row) + "</th>";
        for (int column = 1; column <= 10; ++column)
        {
            // In the division grid the row is the divisor and the column the result: row 7, column
            // 8 gives 7 * 8 = 56 and the task 56 : 7. For multiplication row and column are the
            // factors themselves.
            const int lhs = multiply ? row : row * column;
            const int rhs = multiply ? column : row;
            const FactRecord* fact = child.Find(op, lhs, rhs);
            // The child's record holds no entry for a task that has not come on an apple, so a
            // missing fact stands for unseen.
            const FactState state = fact == nullptr ? FACT_UNSEEN : fact->state;
            const std::string key = FactKeyText(op, lhs, rhs);
            std::string title = CReportLanguage::LtrText(TaskText(op, lhs, rhs, true)) + ": " + StateWord(state);
            // History reads the last outcome and needs a fact for it; an unseen field ends after
            // its state.
            if (fact != nullptr)
                title += " – " + History(*fact);
            // FactStateKey serves as the CSS class and as data-state at once. The class names in
            // STYLE have to match what it returns, or the field loses its colour.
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

// Keeps the order it is given, which the numbers of the list then show, so the caller passes the
// facts in the order they should be read. The history stands in a muted span after a line break,
// and the print rules hide both to save room.
void CReportPage::FactList(std::string& out, const std::vector<const FactRecord*>& facts) const
{
    out += "<ol class=\"facts\">\n";
    for (const FactRecord* fact : facts)
        out += "<li data-fact=\"" + FactKeyText(fact->op, fact->lhs, fact->rhs) + "\" data-state=\"" +
               FactStateKey(fact->state) + "\"><b>" + CReportLanguage::Ltr(Escape(FactTask(*fact))) +
               "</b><span class=\"swatch " + FactStateKey(fact->state) + "\">" + StateMark(fact->state) + " " +
               StateWord(fact->state) + "</span><br><span class=\"muted\">" + Escape(History(*fact)) +
               "</span></li>\n";
    out += "</ol>\n";
}

void CReportPage::Chart(std::string& out, const ChildRecord& child) const
{
    // The chart shows the newest days. With CHART_DAYS + 5 days of play first is 5 and the five
    // oldest drop out; with fewer days first stays 0, which also keeps the unsigned subtraction
    // from wrapping round.
    const std::size_t first = child.days.size() > CHART_DAYS ? child.days.size() - CHART_DAYS : 0;
    const std::size_t count = child.days.size() - first;
    // Without a day there is nothing to draw, and slot below would divide by 0. Child has written
    // the heading by then, so it stands alone.
    if (count == 0)
        return;
    // Starts at 1 because the bar heights divide by it, and a record could hold nothing but days
    // with 0 tasks.
    int most = 1;
    for (std::size_t i = first; i < child.days.size(); ++i)
        most = std::max(most, child.days[i].tasks);

    // Plot area: x from 50 to 650, y from 20 (top) to 170 (zero line).
    const double left = 50.0;
    const double right = 650.0;
    const double top = 20.0;
    const double bottom = 170.0;
    // The 600 units of width are shared out evenly by day of play, not by date. With 10 days a
    // slot is 60 and the bar, at 42, is held to 28; with 30 days it is 20 and the bar 14. The
    // lower limit of 1 keeps a bar visible when there are very many days.
    const double slot = (right - left) / static_cast<double>(count);
    const double barWidth = std::max(1.0, std::min(28.0, slot * 0.7));
    // snprintf cuts what does not fit and a cut would break the SVG, so this holds short, numeric
    // elements. Tooltips, whose length depends on the language, go straight into out.
    char text[256];

    out += std::string("<svg class=\"chart days\" width=\"700\" height=\"195\" "
                       "viewBox=\"0 0 700 195\" role=\"img\" aria-label=\"") +
           Tr("Aufgaben und gelöster Anteil pro Spieltag") + "\">\n";
    // Grid lines at 0, 50 and 100 % of the tallest day.
    for (int step = 0; step <= 2; ++step)
    {
        // Gives y = 170, 95 and 20 for the three lines.
        const double y = bottom - (bottom - top) * step / 2.0;
        // The left label counts tasks, with a half rounded up: for a tallest day of 5 the labels
        // are 0, 3 and 5. The right label is the scale of the line of shares, so the same three
        // lines serve both scales. The 4 added to y moves the text down to sit level with its
        // line.
        std::snprintf(text, sizeof(text),
                      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#dfe4e7\"/>"
                      "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>"
                      "<text x=\"%.1f\" y=\"%.1f\">%s</text>\n",
                      left, y, right, y, left - 6, y + 4, Number((most * step + 1) / 2).c_str(), right + 6, y + 4,
                      Percent(step, 2).c_str());
        out += text;
    }
    std::string line;
    for (std::size_t i = 0; i < count; ++i)
    {
        // i counts from the first day shown and first + i is the day in the record. The position
        // uses i, so the chart starts at the left edge whatever was dropped.
        const DayRecord& day = child.days[first + i];
        const double centre = left + slot * (static_cast<double>(i) + 0.5);
        // If the tallest day has 40 tasks, a day with 20 tasks and 15 solved gets a grey bar of
        // 150 * 20 / 40 = 75 and a green one of 56.25 units.
        const double totalHeight = (bottom - top) * day.tasks / most;
        const double answeredHeight = (bottom - top) * day.answered / most;
        // The title is the first child of the group, so browsers show it as the tooltip of both
        // bars.
        out += "<g><title>" +
               FormatText(TrN("%1$s: %2$s Aufgabe, %3$s gelöst (%4$s)", "%1$s: %2$s Aufgaben, %3$s gelöst (%4$s)",
                              static_cast<unsigned long>(day.tasks)),
                          {DayText(day, true), Number(day.tasks), Number(day.answered),
                           Percent(day.answered, day.tasks)}) +
               "</title>";
        // Both bars stand on the same zero line and the green one is drawn second, over the grey.
        // What stays grey above it is the part not solved.
        std::snprintf(text, sizeof(text),
                      "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#d5dbdf\"/>"
                      "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#3f9f5f\"/></g>\n",
                      centre - barWidth / 2, bottom - totalHeight, barWidth, totalHeight, centre - barWidth / 2,
                      bottom - answeredHeight, barWidth, answeredHeight);
        out += text;
        // The line of shares runs on the right-hand scale, apart from the height of the bars: 15
        // of 20 is 0.75 and lies at y = 170 - 112.5 = 57.5. A day without tasks counts as 0 and
        // does not divide by it.
        const double share = day.tasks > 0 ? static_cast<double>(day.answered) / day.tasks : 0.0;
        AddPoint(line, centre, bottom - (bottom - top) * share);
    }
    out += "<polyline points=\"" + line + "\" fill=\"none\" stroke=\"#1d4e89\" stroke-width=\"2\"/>\n";
    // A loop of its own after the polyline, because SVG paints in document order and the dots
    // should lie on the line. Beyond 30 days they get smaller so as not to run together.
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
    // With 11 days every is 18 / 8 = 2 and six dates are written; with 40 days it is 47 / 8 = 5
    // and there are eight. The rounding up keeps the number of dates at eight or fewer in long
    // charts.
    for (std::size_t i = 0; i < count; i += every)
    {
        std::snprintf(text, sizeof(text), "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n",
                      left + slot * (static_cast<double>(i) + 0.5), bottom + 18,
                      DayText(child.days[first + i], false).c_str());
        out += text;
    }
    // The key below the chart, as text of the page: it wraps in every
    // language instead of running out of the chart.
    out += std::string("</svg>\n<p class=\"muted chart-key\">") +
           Tr("Balken: Aufgaben pro Spieltag (grün: gelöst, grau: verpasst) · Linie: Anteil gelöst") + "</p>\n";
    // Says that older days exist, but only when some were dropped; CHART_DAYS is then exactly the
    // number of days drawn.
    if (first > 0)
        out += "<p class=\"muted\">" +
               FormatText(TrN("Die letzten %1$s von %2$s Spieltag.", "Die letzten %1$s von %2$s Spieltagen.",
                              child.days.size()),
                          {Number(static_cast<long long>(CHART_DAYS)),
                           Number(static_cast<long long>(child.days.size()))}) +
               "</p>\n";
}

namespace
{

// The frame of a weekly chart: 0 to 100 facts sure from bottom to top,
// the calendar weeks from left to right, each in its place in time, so that
// weeks without play (a holiday) keep their room on the axis.
struct WeekFrame
{
    // The plot area in units of the 700 by 200 viewBox that WeekAxes writes. The room outside it
    // is for the labels at the left and the dates and the key below.
    static constexpr double LEFT = 50.0;
    static constexpr double RIGHT = 650.0;
    static constexpr double TOP = 16.0;
    static constexpr double BOTTOM = 156.0;
    // The first and the last week shown (their ends), and how many calendar
    // weeks lie from the one to the other, both counted.
    long long first = 0;
    long long last = 0;
    // At least 1, since X divides by it and WeekAxes draws one tick for each week of it.
    std::size_t span = 1;

    // Calendar weeks from the first week shown to weekEnd (a week is 7 days,
    // give or take the hour summer time adds or takes).
    long long Offset(long long weekEnd) const
    {
        // Rounds to the nearest week instead of cutting: a week shortened by an hour is 0.994
        // weeks long and has to count as 1, not 0. first has to be set before this is called.
        return static_cast<long long>(std::llround(static_cast<double>(weekEnd - first) / (7.0 * 86400.0)));
    }
    double X(long long weekEnd) const
    {
        // Puts a week in the middle of its slot: with a span of 10 a slot is 60 wide, the first
        // week lies at 80 and the tenth at 620. A single week lands in the middle of the plot, at
        // 350.
        return LEFT + (RIGHT - LEFT) / static_cast<double>(span) * (static_cast<double>(Offset(weekEnd)) + 0.5);
    }
    // SVG's y grows downwards, so the value is subtracted from the bottom: 0 facts lie at 156, 50
    // at 86 and 100 at 16.
    static double Y(double facts) { return BOTTOM - (BOTTOM - TOP) * facts / 100.0; }
};

// The weeks of weeks (ascending week ends) split where a calendar week
// without a point lies between two: a line runs only through weeks that
// follow each other, so a gap in play stays a gap. Each run: [begin, end).
std::vector<std::pair<std::size_t, std::size_t>> WeekRuns(const WeekFrame& frame, const std::vector<long long>& weeks)
{
    // Weeks at offsets 0, 1, 3 and 4 give the runs [0, 2) and [2, 4), since the step from 1 to 3
    // is more than one week. The first week opens a run in any case, so back() has an element to
    // extend. No weeks give no runs.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < weeks.size(); ++i)
        if (i == 0 || frame.Offset(weeks[i]) - frame.Offset(weeks[i - 1]) > 1)
            runs.emplace_back(i, i + 1);
        else
            runs.back().second = i + 1;
    return runs;
}

// The two operations as the weekly charts draw them: a solid line with
// round points for multiplication, a dashed one with square points for
// division, so that they differ without colour.
struct WeekSeries
{
    // Picks the figures to draw as well as the shape of the points in WeekPoint.
    CWeeklyProgress::Operation operation;
    // Written as data-op, the sign of the operation as in the fact keys.
    const char* key;
    const char* colour;
    // A finished attribute with its own leading space, or nothing for a solid line, so it can be
    // set straight behind the attribute before it.
    const char* dash;
};
// Drawn in this order, so where the two series meet, division lies on top. The texts are not part
// of it: the table is filled before a language is chosen, and OperationName translates at each
// call.
const WeekSeries WEEK_SERIES[] = {
    {CWeeklyProgress::MULTIPLY, "x", "#1d4e89", ""},
    {CWeeklyProgress::DIVIDE, ":", "#a34a00", " stroke-dasharray=\"6 4\""},
};

std::string OperationName(CWeeklyProgress::Operation operation)
{
    return operation == CWeeklyProgress::MULTIPLY ? Tr("Malnehmen") : Tr("Teilen");
}

std::string WeekDate(long long weekEnd, bool withYear)
{
    // The weekly figures know a week by its end, but readers look for the day it began, so
    // WeekStart turns the one into the other. The three numbers are filled in by reference.
    int year = 0;
    int month = 0;
    int day = 0;
    CWeeklyProgress::WeekStart(weekEnd, year, month, day);
    return CReportLanguage::Date(year, month, day, withYear);
}

std::string Count(double value)
{
    // Medians and quartiles can fall between two children's numbers: 12.5 is written with one
    // decimal place in the language's form, and a value of exactly 12 as "12" without an idle
    // ",0".
    return std::floor(value) == value ? CReportLanguage::Number(static_cast<long long>(value))
                                      : CReportLanguage::Decimal(value, 1);
}

// A point of a weekly chart: round or square, with its tooltip.
std::string WeekPoint(const WeekSeries& series, double x, double y, const std::string& title,
                      const std::string& data)
{
    // Holds the bare shape with its few numbers; the tooltip, which may be long, is joined on
    // outside the buffer.
    char shape[200];
    // A circle is placed by its centre but a rectangle by its top left corner, so the square moves
    // back by half its 7 units to sit on the same point.
    if (series.operation == CWeeklyProgress::MULTIPLY)
        std::snprintf(shape, sizeof(shape), "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\" fill=\"%s\"/>", x, y,
                      series.colour);
    else
        std::snprintf(shape, sizeof(shape), "<rect x=\"%.1f\" y=\"%.1f\" width=\"7\" height=\"7\" fill=\"%s\"/>",
                      x - 3.5, y - 3.5, series.colour);
    // data is written as it comes and has to be finished attributes with a leading space; title is
    // plain text and is escaped here, so callers must not do so before.
    return "<g class=\"week\" data-op=\"" + std::string(series.key) + "\"" + data + "><title>" +
           CReportPage::Escape(title) + "</title>" + shape + "</g>\n";
}

// Axis lines, week dates and the key of the two lines.
std::string WeekAxes(const WeekFrame& frame, const char* label)
{
    // Leaves the svg element open: the caller draws its lines and points into it and then writes
    // the closing tag. label goes into the attribute unescaped and has to be free of quotes and
    // angle brackets.
    std::string out = std::string("<svg class=\"chart weekly\" width=\"700\" height=\"200\" viewBox=\"0 0 700 200\" "
                                  "role=\"img\" aria-label=\"") +
                      label + "\">\n";
    char text[300];
    // The scale is fixed at 0 to 100 facts and does not adapt to the highest value, so the charts
    // of different children can be compared at a glance.
    for (int facts : {0, 50, 100})
    {
        std::snprintf(text, sizeof(text),
                      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#dfe4e7\"/>"
                      "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n",
                      WeekFrame::LEFT, WeekFrame::Y(facts), WeekFrame::RIGHT, WeekFrame::Y(facts),
                      WeekFrame::LEFT - 6, WeekFrame::Y(facts) + 4, CReportLanguage::Number(facts).c_str());
        out += text;
    }
    // A date under every week when there are few, otherwise under about
    // eight evenly spaced weeks, whether anybody played in them or not; a
    // tick marks each calendar week.
    const std::size_t every = frame.span <= 10 ? 1 : (frame.span + 7) / 8;
    for (std::size_t week = 0; week < frame.span; ++week)
    {
        // Steps on by exactly seven days from the first week. When summer time begins or ends in
        // between, this is an hour off the real week end, which Offset's rounding inside X takes
        // out again.
        const long long end = frame.first + static_cast<long long>(week) * 7 * 86400;
        const double x = frame.X(end);
        // The weeks that get a date have the longer tick, 5 units against 3, which shows where a
        // date belongs when most weeks go without.
        std::snprintf(text, sizeof(text), "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#b7c0c6\"/>",
                      x, WeekFrame::BOTTOM, x, WeekFrame::BOTTOM + (week % every == 0 ? 5.0 : 3.0));
        out += text;
        if (week % every != 0)
            continue;
        std::snprintf(text, sizeof(text), "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n", x,
                      WeekFrame::BOTTOM + 17, WeekDate(end, false).c_str());
        out += text;
    }
    out += "\n";
    // The key begins at the left edge and moves on by 180 units per series. Each entry is a 30
    // wide piece of line with the point at its middle, 15 in, and the name from 38 on.
    double x = WeekFrame::LEFT;
    for (const WeekSeries& series : WEEK_SERIES)
    {
        std::snprintf(text, sizeof(text),
                      "<line x1=\"%.1f\" y1=\"192\" x2=\"%.1f\" y2=\"192\" stroke=\"%s\" stroke-width=\"2\"%s/>",
                      x, x + 30, series.colour, series.dash);
        out += text;
        // Uses the same WeekPoint as the data, so the key shows the true shape and colour. It also
        // carries the class "week", but has no data-week, which tells it from a real point.
        out += WeekPoint(series, x + 15, 192, OperationName(series.operation), "");
        std::snprintf(text, sizeof(text), "<text x=\"%.1f\" y=\"196\">", x + 38);
        out += text + OperationName(series.operation) + "</text>\n";
        x += 180;
    }
    return out;
}

// The heading and the axes of a weekly chart from the week ending at first
// to the one ending at last (at most CHART_WEEKS calendar weeks); its frame.
WeekFrame WeekChart(std::string& out, const char* heading, const char* label, long long first, long long last)
{
    WeekFrame frame;
    frame.first = first;
    frame.last = last;
    // Offset counts from frame.first, so that has to be filled in before. Both ends count: the
    // same week twice gives 0 + 1 = 1, and an end 12 weeks later gives 13.
    frame.span = static_cast<std::size_t>(std::max(0LL, frame.Offset(last))) + 1;
    out += std::string("<h3>") + heading + "</h3>\n" + WeekAxes(frame, label);
    return frame;
}

// The earliest week end of weeks (ascending) that lies within the last
// CHART_WEEKS calendar weeks up to last: the axis starts there.
std::size_t FirstWeekShown(const std::vector<long long>& weeks, long long last)
{
    // Drops weeks that lie CHART_WEEKS or more before last, so the oldest one kept lies
    // CHART_WEEKS - 1 before it and the axis holds at most CHART_WEEKS weeks. If all are too old
    // the result is weeks.size(), which the caller has to take as "none".
    std::size_t first = 0;
    while (first < weeks.size() &&
           std::llround(static_cast<double>(last - weeks[first]) / (7.0 * 86400.0)) >=
               static_cast<long long>(CReportPage::CHART_WEEKS))
        ++first;
    return first;
}

} // namespace

void CReportPage::WeeklyChart(std::string& out, const CWeeklyProgress& weekly, std::size_t child) const
{
    // The weeks are shared by all children, so a week in this list may be one in which this child
    // did not play. Played sorts those out.
    const std::vector<long long>& all = weekly.Weeks();
    std::vector<std::size_t> played;
    for (std::size_t w = 0; w < all.size(); ++w)
        if (weekly.Played(child, w))
            played.push_back(w);
    // A child without a week of play gets no chart, not even a heading. This also keeps all.back()
    // below from being called on an empty list, since a played week comes from all.
    if (played.empty())
        return;
    // The axis ends with the latest week anybody played, as the class's
    // chart does; it starts with the child's first week within reach.
    const long long last = all.back();
    std::vector<long long> playedEnds;
    for (std::size_t w : played)
        playedEnds.push_back(all[w]);
    // The limit is measured against the last week of everyone, not the child's own, so it can pass
    // over all of the child's weeks.
    const std::size_t firstShown = FirstWeekShown(playedEnds, last);
    // shown holds positions in weekly.Weeks(), for asking Mastered, and weeks on the next line the
    // matching week ends, for placing the points. Both are cut at the same place, so one index i
    // fits both.
    const std::vector<std::size_t> shown(played.begin() + static_cast<std::ptrdiff_t>(firstShown), played.end());
    const std::vector<long long> weeks(playedEnds.begin() + static_cast<std::ptrdiff_t>(firstShown), playedEnds.end());
    out += "<div class=\"part weekly-part\">\n";
    // The child played, but too long ago for this axis. A sentence says so, and the div opened
    // above has to be closed here before leaving.
    if (weeks.empty())
    {
        out += std::string("<h3>") + Tr("Sicher von Woche zu Woche") + "</h3>\n<p class=\"muted\">" +
               FormatText(TrN("In der letzten %s Woche nicht gespielt.", "In den letzten %s Wochen nicht gespielt.",
                              CHART_WEEKS),
                          {Number(static_cast<long long>(CHART_WEEKS))}) +
               "</p>\n</div>\n";
        return;
    }
    // Begins with the child's own first week shown but ends with the last week of everyone, so a
    // child who stopped early has an empty stretch at the right.
    const WeekFrame frame = WeekChart(out, Tr("Sicher von Woche zu Woche"),
                                      Tr("Aufgaben sicher am Ende jeder Woche mit Spiel"), weeks.front(), last);
    const auto runs = WeekRuns(frame, weeks);
    for (const WeekSeries& series : WEEK_SERIES)
    {
        // Collected apart and written after the lines, so that the points lie on top and can be
        // pointed at for their tooltips.
        std::string points;
        for (const auto& run : runs)
        {
            std::string line;
            for (std::size_t i = run.first; i < run.second; ++i)
                AddPoint(line, frame.X(weeks[i]), WeekFrame::Y(weekly.Mastered(child, shown[i], series.operation)));
            // A run of one week has no line to draw; its point alone shows it. The runs are
            // separate polylines, which keeps a break open.
            if (run.second - run.first > 1)
                out += std::string("<polyline points=\"") + line + "\" fill=\"none\" stroke=\"" + series.colour +
                       "\" stroke-width=\"2\"" + series.dash + "/>\n";
        }
        for (std::size_t i = 0; i < shown.size(); ++i)
        {
            // The number decides the height, the tooltip, its singular or plural, and
            // data-mastered, so what is drawn and what is told come from one value.
            const int sure = weekly.Mastered(child, shown[i], series.operation);
            points += WeekPoint(
                series, frame.X(weeks[i]), WeekFrame::Y(sure),
                FormatText(TrN("%1$s, Woche ab %2$s: %3$s Aufgabe sicher",
                               "%1$s, Woche ab %2$s: %3$s Aufgaben sicher", static_cast<unsigned long>(sure)),
                           {OperationName(series.operation), WeekDate(weeks[i], true), Number(sure)}),
                " data-week=\"" + WeekDate(weeks[i], true) + "\" data-mastered=\"" + std::to_string(sure) + "\"");
        }
        out += points;
    }
    out += std::string("</svg>\n<p class=\"muted\">") +
           Tr("Wie viele der 100 Aufgaben jeder Tabelle am Ende der Woche sicher waren, nach den Regeln oben und "
              "aus allem, was bis dahin gespielt war; die Wochen, in denen das Kind gespielt hat.") +
           " " + Tr("Wochen ohne Spiel (etwa Ferien) bleiben als Lücke auf der Zeitachse frei.");
    // Both numbers count weeks in which the child played, not calendar weeks: 20 weeks of play
    // with 4 too old for the axis read as the last 16 of 20.
    if (played.size() > shown.size())
        out += " " + FormatText(TrN("Die letzten %1$s von %2$s Woche.", "Die letzten %1$s von %2$s Wochen.",
                                    played.size()),
                                {Number(static_cast<long long>(shown.size())),
                                 Number(static_cast<long long>(played.size()))});
    out += "</p>\n</div>\n";
}

void CReportPage::ClassWeeklyChart(std::string& out, const CWeeklyProgress& weekly) const
{
    const std::vector<long long>& all = weekly.Weeks();
    // Without a week there is no back() to ask for, so this has to come first. The overview then
    // goes on without the chart.
    if (all.empty())
        return;
    // The last week is 0 weeks away from itself and is kept, so weeks below is not empty and
    // front() and back() can be used.
    const std::size_t first = FirstWeekShown(all, all.back());
    const std::vector<long long> weeks(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
    out += "<div class=\"part weekly-part\">\n";
    const WeekFrame frame =
        WeekChart(out, Tr("Die Klasse von Woche zu Woche"),
                  Tr("Median und mittlere Hälfte der Klasse, Aufgaben sicher je Woche"), weeks.front(), weeks.back());
    // Here a gap means that nobody in the class played in a week, whereas in a child's chart it
    // means that this child did not.
    const auto runs = WeekRuns(frame, weeks);
    for (const WeekSeries& series : WEEK_SERIES)
    {
        // For each run of weeks that follow each other: the band from the
        // lower to the upper quartile (along the upper edge, back along the
        // lower), then the median.
        std::string points;
        for (const auto& run : runs)
        {
            std::string band;
            std::string median;
            // weeks starts at first, but ClassSpread counts in the full list, so each call adds
            // first. Without it the chart would show older figures under newer dates.
            for (std::size_t i = run.first; i < run.second; ++i)
                AddPoint(band, frame.X(weeks[i]), WeekFrame::Y(weekly.ClassSpread(first + i, series.operation).upper));
            // Walks the lower edge backwards, so the polygon goes round the band without crossing
            // itself. i-- > run.first tests before it subtracts and so stops in time for an
            // unsigned i: the run [2, 5) gives 4, 3, 2.
            for (std::size_t i = run.second; i-- > run.first;)
                AddPoint(band, frame.X(weeks[i]), WeekFrame::Y(weekly.ClassSpread(first + i, series.operation).lower));
            for (std::size_t i = run.first; i < run.second; ++i)
                AddPoint(median, frame.X(weeks[i]), WeekFrame::Y(weekly.ClassSpread(first + i, series.operation).median));
            // Band and median need at least two weeks to cover any ground. The band is written
            // first and almost transparent, so the line stays clear on top and overlapping bands
            // of both operations can still be told apart.
            if (run.second - run.first > 1)
                out += std::string("<polygon points=\"") + band + "\" fill=\"" + series.colour +
                       "\" fill-opacity=\"0.16\" stroke=\"none\"/>\n<polyline points=\"" + median +
                       "\" fill=\"none\" stroke=\"" + series.colour + "\" stroke-width=\"2\"" + series.dash + "/>\n";
        }
        for (std::size_t i = 0; i < weeks.size(); ++i)
        {
            const CWeeklyProgress::Spread spread = weekly.ClassSpread(first + i, series.operation);
            // The point sits at the median; quartiles, lowest and highest values and the number of
            // children are in the tooltip. The plural follows the number of children, which stands
            // last in the sentence.
            points += WeekPoint(
                series, frame.X(weeks[i]), WeekFrame::Y(spread.median),
                FormatText(TrN("%1$s, Woche ab %2$s: Median %3$s, mittlere Hälfte %4$s bis %5$s, alle %6$s bis "
                               "%7$s (%8$s Kind)",
                               "%1$s, Woche ab %2$s: Median %3$s, mittlere Hälfte %4$s bis %5$s, alle %6$s bis "
                               "%7$s (%8$s Kinder)",
                               static_cast<unsigned long>(spread.children)),
                           {OperationName(series.operation), WeekDate(weeks[i], true), Count(spread.median),
                            Count(spread.lower), Count(spread.upper), Count(spread.minimum), Count(spread.maximum),
                            Number(spread.children)}),
                " data-week=\"" + WeekDate(weeks[i], true) + "\" data-median=\"" + Count(spread.median) + "\"");
        }
        out += points;
    }
    out += std::string("</svg>\n<p class=\"muted\">") +
           Tr("Linie: der Median, die Hälfte der Kinder hat mindestens so viele Aufgaben sicher. Band: die mittlere "
              "Hälfte der Kinder, vom unteren bis zum oberen Viertel. Gezählt werden die Kinder, die bis zu der Woche "
              "schon gespielt haben.") +
           " " + Tr("Wochen ohne Spiel (etwa Ferien) bleiben als Lücke auf der Zeitachse frei.") + "</p>\n</div>\n";
}

// index counts from 1, as the anchors do; the weekly figures count from 0, so it is lowered by one
// for them further down.
void CReportPage::Child(std::string& out, const ChildRecord& child, int index, const CWeeklyProgress& weekly) const
{
    out += "<section class=\"child\" id=\"kind-" + std::to_string(index) + "\" data-name=\"" + Escape(child.name) +
           "\">\n<h2>" + Escape(child.name) + "</h2>\n";

    out += "<p class=\"summary\">" +
           FormatText(TrN("%s Spiel", "%s Spiele", static_cast<unsigned long>(child.games)), {Number(child.games)});
    // Practice games are part of the number of games just written, hence "davon"; without any the
    // bracket is left out.
    if (child.practiceGames > 0)
        out += " " + FormatText(TrN("(davon %s im Übungsmodus)", "(davon %s im Übungsmodus)",
                                    static_cast<unsigned long>(child.practiceGames)),
                                {Number(child.practiceGames)});
    out += " " +
           FormatText(TrN("an %s Tag", "an %s Tagen", child.days.size()),
                      {Number(static_cast<long long>(child.days.size()))}) +
           " · " +
           FormatText(TrN("%1$s Aufgabe, davon %2$s gelöst", "%1$s Aufgaben, davon %2$s gelöst",
                          static_cast<unsigned long>(child.tasks)),
                      {Number(child.tasks), Percent(child.answered, child.tasks)});
    // The test guards back() on an empty list. A child can get here without a day, for example
    // when the record holds nothing that the page may count.
    if (!child.days.empty())
        out += " · " + FormatText(Tr("zuletzt gespielt am %s"), {DayText(child.days.back(), true)});
    // Repeats for this child what Head says for the whole page, so the section stays
    // understandable when it is printed alone.
    if (child.laterGames > 0)
        out += " · <span class=\"later\" data-later-games=\"" + std::to_string(child.laterGames) + "\">" +
               FormatText(TrN("%s Spiel mit späterem Datum nicht mitgezählt",
                              "%s Spiele mit späterem Datum nicht mitgezählt",
                              static_cast<unsigned long>(child.laterGames)),
                          {Number(child.laterGames)}) +
               "</span>";
    out += "</p>\n";

    // How many cells of the two grids are in each state.
    int counts[FACT_STATE_COUNT] = {};
    CountStates(child, counts);
    out += "<div class=\"key\">";
    // Includes unseen, unlike the overview table, so the five numbers add up to the 200 tasks
    // named after them.
    for (FactState state : {FACT_MASTERED, FACT_DUE, FACT_LEARNING, FACT_PRACTICE, FACT_UNSEEN})
        out += std::string("<span class=\"") + FactStateKey(state) + "\">" + StateMark(state) + " " +
               std::to_string(counts[state]) + " " + StateWord(state) + "</span>";
    out += std::string("<span class=\"muted\">") + Tr("(von 200 Aufgaben der beiden Tabellen)") + "</span></div>\n";

    out += "<div class=\"grids\">\n";
    Grid(out, child, 'x');
    Grid(out, child, ':');
    out += "</div>\n";

    out += std::string("<div class=\"part next\">\n<h3>") + Tr("Als Nächstes üben") + "</h3>\n";
    // The first argument is true here for the tasks of the two tables and false further down for
    // the larger numbers; the second limits the length of the list. The facts are pointers into
    // child, which stays unchanged while the section is written.
    const std::vector<const FactRecord*> weakest = child.Weakest(true, 10);
    if (weakest.empty())
    {
        out += std::string("<p>") +
               Tr("Keine Aufgabe der beiden Tabellen muss gerade geübt werden: was schon kam, sitzt.") + "</p>\n";
    }
    else
    {
        FactList(out, weakest);
        // The name of the menu entry is looked up in the context "Menü", apart from the sentence,
        // so a translation can use the words of the menu itself.
        out += std::string("<p class=\"practice-hint\">") +
               FormatText(Tr("„%s“ aus dem Menü übt genau diese Aufgaben (die geteilten nach F12): Es bringt sie "
                             "öfter als andere, eine verpasste gleich wieder, bis sie sitzen. Dazu den Namen so "
                             "eintippen wie hier oben."),
                          {TrP("Menü", "Ombrelux Üben")}) +
               "</p>\n";
    }
    out += "</div>\n";

    int beyond = 0;
    int beyondMastered = 0;
    // Runs over all facts the child met, as the grids and the counts above leave out those beyond
    // the tables. The whole part is skipped if there are none.
    for (const auto& entry : child.facts)
        if (!entry.second.InTables())
        {
            ++beyond;
            if (entry.second.state == FACT_MASTERED)
                ++beyondMastered;
        }
    if (beyond > 0)
    {
        out += std::string("<div class=\"part beyond\">\n<h3>") + Tr("Größere Zahlen (bis 20 und bis 99)") +
               "</h3>\n<p>" +
               FormatText(TrN("%1$s Aufgabe über das kleine Einmaleins hinaus, davon %2$s sicher.",
                              "%1$s verschiedene Aufgaben über das kleine Einmaleins hinaus, davon %2$s sicher.",
                              static_cast<unsigned long>(beyond)),
                          {Number(beyond), Number(beyondMastered)});
        const std::vector<const FactRecord*> weakBeyond = child.Weakest(false, 8);
        // The paragraph begun above is still open and each branch closes it in its own way: at
        // once, or after the words that lead to the list.
        if (weakBeyond.empty())
        {
            out += "</p>\n";
        }
        else
        {
            out += std::string(" ") + Tr("Am schwersten fallen noch:") + "</p>\n";
            FactList(out, weakBeyond);
        }
        out += "</div>\n";
    }

    // The two charts, side by side in print.
    out += std::string("<div class=\"charts\">\n<div class=\"part days-part\">\n<h3>") + Tr("Verlauf") + "</h3>\n";
    // Writes nothing for a child without days, and WeeklyChart nothing without a week of play; the
    // divs around them are closed here in either case.
    Chart(out, child);
    out += "</div>\n";
    // weekly was made from the same vector of children in Build, so position index - 1 is this
    // child.
    WeeklyChart(out, weekly, static_cast<std::size_t>(index - 1));
    out += "</div>\n";

    out += std::string("<div class=\"part scores-part\">\n<h3>") + Tr("Beste Punktzahlen") + "</h3>\n";
    if (child.bestScores.empty())
    {
        out += std::string("<p class=\"muted\">") + Tr("Noch keine Punktzahl in der Bestenliste.") + "</p>\n";
    }
    else
    {
        out += "<ol class=\"scores\">";
        // The plural form needs an unsigned number, so a negative score is turned round for that
        // choice alone: -1 takes the singular, and the text still shows the minus sign.
        for (int score : child.bestScores)
            out += "<li>" +
                   FormatText(TrN("%s Punkt", "%s Punkte", static_cast<unsigned long>(score < 0 ? -score : score)),
                              {Number(score)}) +
                   "</li>";
        out += "</ol>\n";
    }
    out += "</div>\n</section>\n";
}

void CReportPage::Foot(std::string& out) const
{
    // The path is escaped before Ltr wraps it; the other way round the bdi element itself would
    // show up as text.
    out += std::string("<footer><p>") +
           FormatText(Tr("Erstellt von ombrelux-report aus %s. Die Seite lädt nichts aus dem Internet und lässt sich "
                         "offline öffnen und drucken."),
                      {CReportLanguage::Ltr(Escape(source))}) +
           "</p></footer>\n</body>\n</html>\n";
}

std::string CReportPage::Build(const std::vector<ChildRecord>& children, std::size_t childrenLeftOut) const
{
    // The page grows as it needs; nothing read from the file decides ahead
    // how much memory it takes.
    std::string out;
    // Just a starting size that saves the first few moves of the growing string; it is no limit.
    out.reserve(64 * 1024);
    // Worked out once from all children and handed to every chart, so the axes of the children and
    // of the class end with the same week. generated is the moment at which the figures stand.
    const CWeeklyProgress weekly(children, static_cast<long long>(generated));
    Head(out, children, childrenLeftOut);
    // A single child needs no comparison, and its legend is already in the header. With more, the
    // legend comes last in the overview section, after the chart of the class.
    if (children.size() > 1)
    {
        // The CClassOverview is a temporary that lives until ClassPart returns. That is long
        // enough, because the pointers that Hardest takes from it are not kept.
        ClassPart(out, children, CClassOverview(children));
        out += "<section class=\"notice overview\" id=\"ueberblick\">\n";
        Overview(out, children);
        ClassWeeklyChart(out, weekly);
        Legend(out);
        out += "</section>\n";
    }
    // The i + 1 makes the anchors kind-1, kind-2 and so on, to which Overview and TableMatrix
    // link.
    for (std::size_t i = 0; i < children.size(); ++i)
        Child(out, children[i], static_cast<int>(i + 1), weekly);
    Foot(out);
    return out;
}

std::string CReportPage::BuildEmpty(const std::string& who) const
{
    std::string out;
    // An empty list counts as "not a whole class", so Head writes the legend too and the reader
    // sees beforehand what the page will show.
    Head(out, {});
    out += std::string("<section class=\"notice\" id=\"kein-lernstand\">\n<h2>") + Tr("Noch kein Lernstand") +
           "</h2>\n<p>";
    // who is the name asked for, or empty for everyone. It comes as plain text and is escaped
    // before it goes into the sentence, which is itself written as HTML.
    if (who.empty())
        out += Tr("Bisher hat noch niemand eine Runde Ombrelux gespielt, seit das Spiel sich die Aufgaben merkt.");
    else
        out += FormatText(Tr("Für „%s“ ist noch kein Spiel aufgezeichnet."), {Escape(who)});
    out += std::string(" ") + Tr("Nach dem nächsten Spiel steht hier, welche Aufgaben schon sitzen.") +
           "</p>\n</section>\n";
    Foot(out);
    return out;
}
