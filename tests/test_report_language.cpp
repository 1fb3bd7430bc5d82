// SPDX-License-Identifier: GPL-3.0-or-later
// The report in the parents' languages: which language the environment
// asks for (as gettext reads it), numbers and dates in each language's form,
// the plural forms from the catalogues, and that every language renders its
// page, Arabic right to left with its tasks left to right.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ReportFixture.h"
#include "platform/Translate.h"
#include "report/CReportLanguage.h"
#include "report/CReportPage.h"
#include "report/CWorksheets.h"

namespace
{

using test::Count;
using test::DAY0;
using test::Row;

// The environment of one case: variable to value, everything else unset.
std::map<std::string, std::string> environment;

// Has the shape of getenv, so a case can stand in for the process's own environment. An unset
// variable gives nullptr, while one set to nothing gives "", and the LC_ALL case below needs that
// difference. The pointer refers into the map and holds only until the map is next changed.
const char* FromCase(const char* name)
{
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
}

// Adds nothing to ReportFixture; it only gives these tests a suite name of their own.
class ReportLanguage : public ReportFixture
{
};

TEST_F(ReportLanguage, EnvironmentChoosesAsGettextDoes)
{
    struct Case
    {
        std::map<std::string, std::string> variables;
        const char* expected;
    };
    // LC_ALL goes before LC_MESSAGES and that before LANG, an empty value counting as unset. In
    // "fr:pl_PL:ru" the report has no fr, takes pl_PL as pl and never gets to ru. A list without
    // any match ends in German, even where LANG alone would have given Turkish. The last case has
    // no locale variable at all, which amounts to the "C" locale, so its LANGUAGE is ignored.
    const Case cases[] = {
        {{}, "de"},
        {{{"LANG", "tr_TR.UTF-8"}}, "tr"},
        {{{"LANG", "fr_FR.UTF-8"}}, "de"},
        {{{"LC_ALL", "uk_UA.UTF-8"}, {"LANG", "pl_PL.UTF-8"}}, "uk"},
        {{{"LC_MESSAGES", "ru_RU.UTF-8"}, {"LANG", "en_GB.UTF-8"}}, "ru"},
        {{{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, "en"},
        // LANGUAGE's list comes first, its first language the report speaks ...
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "ar:tr"}}, "ar"},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr:pl_PL:ru"}}, "pl"},
        {{{"LANG", "tr_TR.UTF-8"}, {"LANGUAGE", "fr"}}, "de"},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "en"}}, "en"},
        // ... but not in the "C" locale.
        {{{"LANG", "C"}, {"LANGUAGE", "tr"}}, "de"},
        {{{"LC_ALL", "POSIX"}, {"LANGUAGE", "ru"}}, "de"},
        {{{"LANGUAGE", "ar"}}, "de"},
    };
    for (const Case& c : cases)
    {
        // FromCase reads the shared map, so it has to be filled before FromEnvironment is called.
        environment = c.variables;
        std::string described;
        for (const auto& variable : c.variables)
            described += variable.first + "=" + variable.second + " ";
        EXPECT_EQ(c.expected, CReportLanguage::FromEnvironment(FromCase)) << described;
    }
    environment.clear();

    // Case, the separator, the territory, the codeset and the modifier make no difference to the
    // lookup.
    for (const char* code : {"tr", "TR", "tr_TR", "tr-TR", "tr_TR.UTF-8@euro"})
    {
        const CReportLanguage::Language* language = CReportLanguage::Find(code);
        // Find answers nullptr for a language it lacks, so the test must stop here before the next
        // line dereferences it.
        ASSERT_NE(nullptr, language) << code;
        EXPECT_STREQ("tr", language->code) << code;
    }
    // "tur" and "t" show that the language part has to match whole, neither by its beginning nor
    // as a beginning of "tr".
    for (const char* code : {"", "fr", "pt_BR", "tur", "t"})
        EXPECT_EQ(nullptr, CReportLanguage::Find(code)) << code;
    // Fixes the order of the languages as well as their German names, so adding or moving one
    // changes this text.
    EXPECT_EQ("Deutsch (de), Englisch (en), Türkisch (tr), Russisch (ru), Ukrainisch (uk), Polnisch (pl) und "
              "Arabisch (ar)",
              CReportLanguage::LanguageList());
}

TEST_F(ReportLanguage, NumbersAndDatesInEachLanguagesForm)
{
    struct Case
    {
        const char* code;
        const char* thousands; // 1234
        const char* big;       // 12300
        const char* share;     // 1 of 2
        const char* tenths;    // 10.4
        const char* date;      // 15 December 2026
        const char* day;       // without the year
    };
    // Polish groups digits only from five on: 1234 stays whole, 12300 is split by a no-break
    // space. Turkish puts the percent sign in front, and German alone keeps the full stop after
    // the month when the year is left out.
    const Case cases[] = {
        {"de", "1.234", "12.300", "50 %", "10,4", "15.12.2026", "15.12."},
        {"en", "1,234", "12,300", "50%", "10.4", "15/12/2026", "15/12"},
        {"tr", "1.234", "12.300", "%50", "10,4", "15.12.2026", "15.12"},
        {"ru", "1\u00a0234", "12\u00a0300", "50\u00a0%", "10,4", "15.12.2026", "15.12"},
        {"uk", "1\u00a0234", "12\u00a0300", "50%", "10,4", "15.12.2026", "15.12"},
        {"pl", "1234", "12\u00a0300", "50%", "10,4", "15.12.2026", "15.12"},
        {"ar", "1,234", "12,300", "50%", "10.4", "15/12/2026", "15/12"},
    };
    for (const Case& c : cases)
    {
        // The formatters take no language argument; they follow the one selected here, so this has
        // to come first.
        Language(c.code);
        EXPECT_EQ(c.thousands, CReportLanguage::Number(1234)) << c.code;
        EXPECT_EQ(c.big, CReportLanguage::Number(12300)) << c.code;
        EXPECT_EQ(c.share, CReportLanguage::Percent(1, 2)) << c.code;
        EXPECT_EQ(c.tenths, CReportLanguage::Decimal(10.4, 1)) << c.code;
        EXPECT_EQ(c.date, CReportLanguage::Date(2026, 12, 15, true)) << c.code;
        EXPECT_EQ(c.day, CReportLanguage::Date(2026, 12, 15, false)) << c.code;
    }
}

TEST_F(ReportLanguage, PluralFormsFromTheCatalogues)
{
    struct Case
    {
        const char* code;
        unsigned long n;
        const char* expected;
    };
    // The numbers sit where the plural rules change. Russian 21 goes with 1 but 11 does not,
    // whereas Polish 21 takes the form of 5. In Arabic 103 takes the form of 3, because its last
    // two digits decide, and 100 that of 11.
    const Case cases[] = {
        {"de", 1, "1 Spiel"},   {"de", 2, "2 Spiele"},  {"en", 1, "1 game"},     {"en", 0, "0 games"},
        {"tr", 1, "1 oyun"},    {"tr", 5, "5 oyun"},    {"ru", 1, "1 игра"},     {"ru", 3, "3 игры"},
        {"ru", 5, "5 игр"},     {"ru", 11, "11 игр"},   {"ru", 21, "21 игра"},   {"ru", 22, "22 игры"},
        {"uk", 1, "1 гра"},     {"uk", 4, "4 гри"},     {"uk", 12, "12 ігор"},   {"pl", 1, "1 gra"},
        {"pl", 2, "2 gry"},     {"pl", 5, "5 gier"},    {"pl", 12, "12 gier"},   {"pl", 22, "22 gry"},
        {"pl", 21, "21 gier"},  {"ar", 0, "0 لعبة"},    {"ar", 1, "1 لعبة"},     {"ar", 2, "2 لعبتان"},
        {"ar", 3, "3 ألعاب"},  {"ar", 11, "11 لعبة"},  {"ar", 100, "100 لعبة"}, {"ar", 103, "103 ألعاب"},
    };
    for (const Case& c : cases)
    {
        Language(c.code);
        // Two steps: TrN picks the form for n, with the German texts as keys, and that form still
        // holds %s, which FormatText then fills with the number.
        EXPECT_EQ(c.expected, FormatText(TrN("%s Spiel", "%s Spiele", c.n), {std::to_string(c.n)}))
            << c.code << ", n = " << c.n;
    }
}

TEST_F(ReportLanguage, FormatTextFillsPlaceholdersOnly)
{
    // Numbered placeholders let a translation change the order of the arguments.
    EXPECT_EQ("b a", FormatText("%2$s %1$s", {"a", "b"}));
    EXPECT_EQ("a b", FormatText("%s %s", {"a", "b"}));
    EXPECT_EQ("50 % of a", FormatText("50 %% of %s", {"a"}));
    EXPECT_EQ("x  y", FormatText("x %s y", {})) << "a missing argument stays empty";
    EXPECT_EQ("%d 100%", FormatText("%d 100%", {"a"})) << "other directives are text";
}

TEST_F(ReportLanguage, EveryLanguageRendersItsPage)
{
    // Two children, so that the class part is there too.
    std::vector<RecordedOutcome> rows = {Row("Anna", DAY0, 56, ':', 7, OUTCOME_HORSE),
                                         Row("Anna", DAY0, 7, 'x', 8, OUTCOME_ANSWERED, 12.0f),
                                         Row("Ben", DAY0, 56, ':', 7, OUTCOME_FELL)};
    // Made once before the loop switches languages, as the yardstick for the counts of cells and
    // states.
    const std::string german = Page(rows);
    // Goes through the report's own list, so a language added there is tested here without further
    // change.
    for (const CReportLanguage::Language& language : CReportLanguage::Languages())
    {
        Language(language.code);
        const std::string html = Page(rows);
        const bool rtl = std::string(language.code) == "ar";
        // The closing bracket is part of the search, so a left-to-right page that carried a dir
        // attribute would fail too.
        EXPECT_NE(std::string::npos, html.find(std::string("<html lang=\"") + language.code + "\"" +
                                               (rtl ? " dir=\"rtl\">" : ">")))
            << language.code;
        // Every word of the page's own is the language's: the title, the
        // states, the class part.
        if (std::string(language.code) != "de")
        {
            // A text missing from a catalogue comes out as its German key, which is what these
            // searches catch.
            for (const char* german_text : {"Lernstand im Einmaleins", "Die Klasse auf einen Blick", "Als Nächstes üben",
                                            "So lesen Sie die Tabellen", "Kinder üben sie", "Malnehmen"})
                EXPECT_EQ(std::string::npos, html.find(german_text)) << language.code << " still says " << german_text;
            // Tr hands back the key itself when it finds no translation, so equal strings mean a
            // missing word.
            for (FactState state : {FACT_UNSEEN, FACT_PRACTICE, FACT_LEARNING, FACT_MASTERED})
                EXPECT_STRNE(FactStateLabel(state), Tr(FactStateLabel(state)))
                    << language.code << " has no word of its own for " << FactStateKey(state);
        }
        // The grids keep their cells, facts and states in every language.
        EXPECT_EQ(Count(german, "data-fact="), Count(html, "data-fact=")) << language.code;
        EXPECT_EQ(Count(german, "data-state=\"practice\""), Count(html, "data-state=\"practice\"")) << language.code;

        // Tasks in running text read left to right in the Arabic page, and
        // nowhere else carry any mark for it.
        const std::size_t isolated = Count(html, "<bdi dir=\"ltr\">");
        if (rtl)
        {
            EXPECT_NE(std::string::npos, html.find("<b><bdi dir=\"ltr\">56 : 7 = 8</bdi></b>")) << "the list's task";
            // An attribute cannot hold a bdi element, so the tooltip uses the isolate characters
            // U+2066 and U+2069 instead.
            EXPECT_NE(std::string::npos, html.find("title=\"\u206656 : 7 = 8\u2069: ")) << "a cell's tooltip";
            EXPECT_NE(std::string::npos, html.find("[dir=\"rtl\"] table.grid")) << "the grids keep their order";
        }
        else
        {
            EXPECT_EQ(0u, isolated) << language.code;
            EXPECT_EQ(std::string::npos, html.find("\u2066")) << language.code;
        }
    }
    // The worksheets in Arabic: each task with its box one left-to-right unit.
    Language("ar");
    const std::string sheets = CWorksheets::Build({{"Anna", CWorksheets::ChooseTasks(nullptr, "Anna")}},
                                                  static_cast<std::time_t>(DAY0), false);
    // The two patterns differ right after the closing span, so no task is counted twice and the
    // sum must come to the twenty tasks of the one child.
    EXPECT_EQ(20u, Count(sheets, "</span>\"><bdi dir=\"ltr\"><span class=\"task\">") +
                       Count(sheets, "</span><bdi dir=\"ltr\"><span class=\"task\">"));
    EXPECT_NE(std::string::npos, sheets.find("<html lang=\"ar\" dir=\"rtl\">"));
    EXPECT_NE(std::string::npos, sheets.find("<h1>تدريب على جدول الضرب</h1>"));
}

} // namespace
