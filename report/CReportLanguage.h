// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// The language of everything ombrelux-report writes: the page, the
// worksheets, the table's header and its messages. It is chosen with
// --sprache, or read from the environment the way gettext reads it, and it
// sets up gettext for the domain of Translate.h. Numbers and dates take
// their usual written form in that language from a table of the report's
// own, so that a machine without a single locale installed still writes
// "12 300" in Russian and "%75" in Turkish. German is the default, and the
// texts in the code are German: the German page needs no catalogue.
class CReportLanguage
{
public:
    struct Language
    {
        const char* code;             // "de", as --sprache takes it and as the page's lang
        const char* germanName;       // "Türkisch": the list in the German error message
        bool rightToLeft;             // the page reads right to left
        const char* groupSeparator;   // between groups of three digits
        const char* decimalSeparator; // before the tenths
        int minimumGroupingDigits;    // 2: a four-digit number stays whole (Polish 1234, 12 345)
        const char* percentFormat;    // FormatText format of a share: "%s %%", "%%%s"
        char dateSeparator;           // 15.12.2026 or 15/12/2026
        bool shortDateDot;            // "15.12." (German) or "15.12" without a year
    };

    // Every language the report speaks, German first.
    static const std::vector<Language>& Languages();
    // The language of a code such as "tr", "TR", "tr_TR", "tr-TR" or
    // "tr_TR.UTF-8"; nullptr when the report does not speak it.
    static const Language* Find(const std::string& code);
    // "Deutsch (de), Englisch (en), ... und Arabisch (ar)".
    static std::string LanguageList();

    // The language the environment asks for, as gettext reads it: the
    // locale from LC_ALL, LC_MESSAGES or LANG (the first that is set); with
    // a locale other than "C" or "POSIX", LANGUAGE's list (the first entry
    // the report speaks) before the locale's own language. German when
    // none of them names a language of the report. get is getenv or a
    // test's stand-in.
    static std::string FromEnvironment(const char* (*get)(const char* name));

    // Makes code the language from now on (an empty code: German), with
    // gettext's catalogues from localeFolder (<folder>/<code>/LC_MESSAGES/
    // ombrelux-report.mo). False for a code the report does not speak;
    // nothing changes then. warning says when the catalogue is missing
    // (the texts then stay German).
    static bool Select(const std::string& code, const std::string& localeFolder, std::string& warning);
    static const Language& Current();

    // The catalogues beside the program (a build folder's locale/), or
    // where the install put them.
    static std::string LocaleFolder();

    // LANGUAGE=... as it was before the first Select, for programs the
    // report starts (the browser keeps the desktop's language); empty
    // when it was not set.
    static std::string OriginalLanguageSetting();

    // Numbers and dates in the current language's usual form.
    static std::string Number(long long value);
    static std::string Decimal(double value, int digits);
    static std::string Percent(int part, int whole);
    static std::string Date(int year, int month, int day, bool withYear);

    // In a right-to-left page, a task or number that must read left to
    // right whatever surrounds it ("56 : 7"): Ltr wraps HTML in an isolated
    // left-to-right element, LtrText wraps plain text (a tooltip) in the
    // Unicode isolates. In a left-to-right page both leave it as it is.
    static std::string Ltr(const std::string& html);
    static std::string LtrText(const std::string& text);
    // The attributes of <html>: lang="de", or lang="ar" dir="rtl".
    static std::string HtmlAttributes();
};
