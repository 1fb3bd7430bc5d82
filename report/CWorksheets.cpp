// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/CWorksheets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <tuple>

#include "platform/Translate.h"
#include "report/CReportLanguage.h"
#include "report/CReportPage.h"

// Printed on A4: each sheet one page, the tasks in two columns of ten, so
// that no task can fall across a page break.
static const char* const STYLE = R"css(
* { box-sizing: border-box; }
body { margin: 0; padding: 16px; font-family: "DejaVu Sans", "Noto Sans", Arial, sans-serif; color: #111;
  background: #eef1f3; }
section.sheet, section.key { background: #fff; max-width: 210mm; margin: 0 auto 16px; padding: 14mm;
  border: 1px solid #c9d1d6; }
h1 { font-size: 26pt; margin: 0 0 5mm; }
.who { display: flex; justify-content: space-between; gap: 10mm; font-size: 15pt; padding-bottom: 3mm;
  border-bottom: 1px solid #888; }
.line { display: inline-block; min-width: 45mm; border-bottom: 1px solid #333; height: 1.1em;
  vertical-align: baseline; }
ol.tasks { list-style: none; margin: 9mm 0 6mm; padding: 0; display: grid; grid-template-columns: 1fr 1fr;
  grid-template-rows: repeat(10, auto); grid-auto-flow: column; column-gap: 12mm; row-gap: 3.5mm;
  font-size: 22pt; }
ol.tasks li { break-inside: avoid; display: flex; align-items: center; min-height: 15mm; }
.nr { display: inline-block; min-width: 10mm; font-size: 11pt; color: #666; }
.task { display: inline-block; min-width: 44mm; text-align: right; white-space: nowrap; }
.box { display: inline-block; width: 26mm; height: 14mm; border: 1.5px solid #333; border-radius: 2mm;
  margin-inline-start: 4mm; vertical-align: middle; text-align: center; line-height: 14mm; }
.answer { color: #555; font-size: 20pt; }
.time { font-size: 15pt; margin-top: 4mm; }
table.answers { border-collapse: collapse; font-size: 10pt; width: 100%; }
table.answers th, table.answers td { border: 1px solid #bbb; padding: 1mm 1.2mm; text-align: center; }
table.answers td.name, table.answers th.name { text-align: start; white-space: nowrap; }
@page { size: A4; margin: 12mm; }
@media print {
  body { background: #fff; padding: 0; }
  section.sheet, section.key { border: none; margin: 0; padding: 0; max-width: none; }
  section.sheet { break-after: page; }
  table.answers tr { break-inside: avoid; }
}
)css";

namespace
{

// The order in which children meet the tables: the number's rank.
int EasyRank(int number)
{
    // The rank is the position in this list, so 1 gives 0, 4 gives 6 and 8 gives 9.
    static const int order[] = {1, 2, 5, 10, 3, 9, 4, 6, 7, 8};
    for (int rank = 0; rank < 10; ++rank)
        if (order[rank] == number)
            return rank;
    // A number outside 1 to 10 ranks behind all the tables.
    return 10;
}

// A name's own seed (FNV-1a), so that a sheet comes out the same each time.
std::uint32_t Seed(const std::string& name)
{
    std::uint32_t hash = 2166136261u;
    // The bytes are read as unsigned: where char is signed, a byte above 127 (as in an umlaut)
    // would otherwise be widened with its upper bits set and give another seed on that machine.
    for (unsigned char c : name)
    {
        hash ^= c;
        // The product wraps round at 32 bits, which is defined for unsigned numbers and part of
        // the hash.
        hash *= 16777619u;
    }
    return hash;
}

// Mixes tasks with a small generator of its own (xorshift), the same on
// every machine.
void Mix(std::vector<CWorksheets::Task>& tasks, std::uint32_t seed)
{
    // Xorshift never leaves the state 0, and every swap would then be with the first task, so a
    // seed of 0 is replaced.
    std::uint32_t state = seed != 0 ? seed : 1u;
    // Shuffles from the back: i tasks are still open, one of them (perhaps the last itself) goes
    // to place i - 1, and that place is not touched again. Lists of none or one are left as they
    // are.
    for (std::size_t i = tasks.size(); i > 1; --i)
    {
        // The shifts and their order fix the sequence of numbers; changing them would reorder the
        // sheet of every name.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        std::swap(tasks[i - 1], tasks[state % i]);
    }
}

CWorksheets::Task MakeTask(char op, int lhs, int rhs)
{
    CWorksheets::Task task;
    task.op = op;
    task.lhs = lhs;
    task.rhs = rhs;
    // Any op but 'x' divides, so rhs must not be 0 then. The keys from CellKey divide without
    // remainder: 56 : 7 gives 8.
    task.result = op == 'x' ? lhs * rhs : lhs / rhs;
    return task;
}

// The facts of one grid cell (row a, column b), as ChildRecord keys them.
FactKey CellKey(bool divide, int a, int b)
{
    // In the division grid the row is the divisor and the column the quotient: row 7, column 8 is
    // 56 : 7.
    return divide ? FactKey{':', a * b, a} : FactKey{'x', a, b};
}

// Chooses tasks into a sheet while each operation has room.
class CSheetFill
{
public:
    // Room is indexed 0 for multiplication and 1 for division, like the apples counted in
    // ChooseTasks.
    CSheetFill(int multiply, int divide) : room{multiply, divide} {}

    // The limit is for the whole sheet so far, not for this call: with 15 tasks on it and a limit
    // of 17, at most two more are taken. Facts are tried in the order given, so the caller's
    // sorting decides who gets the last places.
    void Take(const std::vector<FactKey>& facts, int limit)
    {
        for (const FactKey& fact : facts)
        {
            if (static_cast<int>(tasks.size()) >= limit)
                return;
            const int operation = std::get<0>(fact) == ':' ? 1 : 0;
            // A full operation skips the fact but does not end the loop, since facts of the other
            // operation may follow. The insert both checks and records the fact, so the same list
            // can be offered again without doubling a task.
            if (room[operation] == 0 || !chosen.insert(fact).second)
                continue;
            --room[operation];
            tasks.push_back(MakeTask(std::get<0>(fact), std::get<1>(fact), std::get<2>(fact)));
        }
    }

    std::vector<CWorksheets::Task> tasks;

private:
    int room[2];
    std::set<FactKey> chosen;
};

} // namespace

std::vector<CWorksheets::Task> CWorksheets::ChooseTasks(const ChildRecord* child, const std::string& name)
{
    std::vector<FactKey> practise;
    std::vector<FactKey> learning;
    std::vector<std::pair<long long, FactKey>> sureByLastMet;
    int apples[2] = {0, 0};
    if (child != nullptr)
    {
        // The two grids have 100 facts each, so 200 cuts none off. Weakest puts due facts after
        // those being learnt; the split moves them ahead, behind the facts in state practice, and
        // keeps the order within each list.
        for (const FactRecord* fact : child->Weakest(true, 200))
            (NeedsPractice(fact->state) ? practise : learning).push_back(FactKey{fact->op, fact->lhs, fact->rhs});
        for (const auto& entry : child->facts)
        {
            const FactRecord& fact = entry.second;
            if (!fact.InTables())
                continue;
            // Missed apples count as well as answered ones: the share of an operation follows what
            // the child was shown.
            apples[fact.op == ':' ? 1 : 0] += static_cast<int>(fact.history.size());
            if (fact.state == FACT_MASTERED)
                sureByLastMet.emplace_back(fact.games.started.empty() ? 0 : fact.games.started.back(), entry.first);
        }
    }
    const int playedApples = apples[0] + apples[1];
    // This also catches a child who has only met facts beyond the tables. Below this point child
    // is not null and playedApples is at least 1, which the lookups and the division rely on.
    if (playedApples == 0)
    {
        // No record of the tables: the tables of 2, 5 and 10.
        std::vector<Task> easy;
        for (int a = 1; a <= 10; ++a)
            for (int b = 1; b <= 10; ++b)
                if (a == 2 || a == 5 || a == 10 || b == 2 || b == 5 || b == 10)
                    easy.push_back(MakeTask('x', a, b));
        // Of the 100 products 51 have a factor 2, 5 or 10 (all but 7 x 7), so the resize only ever
        // cuts. Mixing comes before the cut, or the sheet would hold just the first rows.
        Mix(easy, Seed(name));
        easy.resize(TASKS);
        return easy;
    }

    // The review of sure facts starts with the one not met for longest.
    std::sort(sureByLastMet.begin(), sureByLastMet.end());
    std::vector<FactKey> sure;
    for (const auto& entry : sureByLastMet)
        sure.push_back(entry.second);
    // Facts not met yet, from the easy tables on.
    std::vector<FactKey> unseen;
    for (int divide = 0; divide <= 1; ++divide)
        for (int a = 1; a <= 10; ++a)
            for (int b = 1; b <= 10; ++b)
                if (child->facts.count(CellKey(divide != 0, a, b)) == 0)
                    unseen.push_back(CellKey(divide != 0, a, b));
    // Compares the harder number of each cell first, then the easier one. 3 x 9 has the ranks 4
    // and 5, 2 x 7 has 1 and 8, so 3 x 9 comes first although 2 is an easy table.
    const auto easier = [](const FactKey& x, const FactKey& y) {
        // The numbers of a cell: factors, or divisor and quotient.
        const auto numbers = [](const FactKey& fact) {
            const int a = std::get<0>(fact) == ':' ? std::get<2>(fact) : std::get<1>(fact);
            const int b = std::get<0>(fact) == ':' ? std::get<1>(fact) / std::get<2>(fact) : std::get<2>(fact);
            return std::make_tuple(std::max(EasyRank(a), EasyRank(b)), std::min(EasyRank(a), EasyRank(b)));
        };
        // The key itself settles ties such as 2 x 5 and 5 x 2, so the order is always the same.
        return std::tuple_cat(numbers(x), std::make_tuple(x)) < std::tuple_cat(numbers(y), std::make_tuple(y));
    };
    std::stable_sort(unseen.begin(), unseen.end(), easier);

    // With 30 apples of multiplication and 10 of division, 20 * 10 / 40 gives 5 divisions and
    // leaves 15 multiplications. An operation met very rarely can round to no task at all.
    const int divide = static_cast<int>(std::lround(static_cast<double>(TASKS) * apples[1] / playedApples));
    CSheetFill fill(TASKS - divide, divide);
    // With five sure facts three places are held back, and the first two passes stop at 17 tasks;
    // with one sure fact they stop at 19.
    const int reserve = std::min<int>(SURE_TASKS, static_cast<int>(sure.size()));
    fill.Take(practise, TASKS - reserve);
    fill.Take(learning, TASKS - reserve);
    // Counted from the tasks chosen so far, not from TASKS: after only 4 weak facts the limit is
    // 7, and facts not met yet come before any further review.
    fill.Take(sure, static_cast<int>(fill.tasks.size()) + reserve);
    // What an operation could not fill from its few sure facts, then new
    // facts, then more review when the child has met every fact.
    fill.Take(practise, TASKS);
    // The weak lists are offered again because reserved places stay open when the sure facts
    // belong to an operation without room.
    fill.Take(learning, TASKS);
    fill.Take(unseen, TASKS);
    // Room left here belongs to an operation whose unseen facts have run out, even if the other
    // still has some.
    fill.Take(sure, TASKS);
    std::vector<Task> tasks = fill.tasks;
    // Until here the tasks stand in the order they were chosen; mixing must come last, as Take
    // depends on that order.
    Mix(tasks, Seed(name));
    return tasks;
}

std::string CWorksheets::Build(const std::vector<Sheet>& sheets, std::time_t date, bool answersBeside)
{
    std::tm local{};
    std::string day;
    // If the date cannot be converted, day stays empty and the sheets are built without it.
    if (localtime_r(&date, &local) != nullptr)
        day = CReportLanguage::Date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, true);

    std::string out = "<!DOCTYPE html>\n<html " + CReportLanguage::HtmlAttributes() +
                      ">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
                      Tr("Ombrelux – Arbeitsblätter") + "</title>\n<style>" + STYLE + "</style>\n</head>\n<body>\n";
    const std::string blank = "<span class=\"line\"></span>";
    for (const Sheet& sheet : sheets)
    {
        // The name is free text and goes into both an attribute and the heading line, so it is
        // escaped in each place.
        out += "<section class=\"sheet\" data-name=\"" + CReportPage::Escape(sheet.name) + "\">\n<h1>" +
               Tr("Einmaleins üben") + "</h1>\n<p class=\"who\"><span>" +
               FormatText(Tr("Name: %s"),
                          {sheet.name.empty() ? blank : "<b>" + CReportPage::Escape(sheet.name) + "</b>"}) +
               "</span><span>" + FormatText(Tr("Datum: %s"), {day}) + "</span></p>\n<ol class=\"tasks\">\n";
        for (std::size_t i = 0; i < sheet.tasks.size(); ++i)
        {
            const Task& task = sheet.tasks[i];
            // Numbers start at 1 to match the columns of the answer key. The box is written in
            // either case, and only its content depends on answersBeside.
            out += "<li data-task=\"" + CReportPage::FactKeyText(task.op, task.lhs, task.rhs) +
                   "\"><span class=\"nr\">" + std::to_string(i + 1) + ".</span>" +
                   CReportLanguage::Ltr("<span class=\"task\">" +
                                        CReportPage::TaskText(task.op, task.lhs, task.rhs, false) +
                                        " =</span><span class=\"box\">" +
                                        (answersBeside ? "<span class=\"answer\">" + std::to_string(task.result) +
                                                             "</span>"
                                                       : std::string()) +
                                        "</span>") +
                   "</li>\n";
        }
        out += "</ol>\n<p class=\"time\">" + FormatText(Tr("Zeit: %s Minuten"), {blank}) + "</p>\n</section>\n";
    }
    // Without sheets there is no key either, just a page with an empty body.
    if (!answersBeside && !sheets.empty())
    {
        // The style breaks the page after each sheet, so the key starts on a new one when printed.
        out += std::string("<section class=\"key\">\n<h1>") + Tr("Lösungen") + "</h1>\n<p>" +
               Tr("Die Ergebnisse in der Reihenfolge der Aufgaben auf jedem Blatt.") +
               "</p>\n<table class=\"answers\">\n<tr><th class=\"name\">" + TrP("Spalte", "Name") + "</th>";
        for (int i = 1; i <= TASKS; ++i)
            out += "<th>" + std::to_string(i) + "</th>";
        out += "</tr>\n";
        for (const Sheet& sheet : sheets)
        {
            // A sheet without a name gets a dash; several of them can be told apart only by their
            // order, which is that of the sheets.
            out += "<tr data-name=\"" + CReportPage::Escape(sheet.name) + "\"><td class=\"name\">" +
                   (sheet.name.empty() ? std::string("–") : CReportPage::Escape(sheet.name)) + "</td>";
            for (const Task& task : sheet.tasks)
                out += "<td>" + std::to_string(task.result) + "</td>";
            out += "</tr>\n";
        }
        out += "</table>\n</section>\n";
    }
    out += "</body>\n</html>\n";
    return out;
}
