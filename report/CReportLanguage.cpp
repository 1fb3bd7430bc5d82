// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/CReportLanguage.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Translate.h"

// gettext forgets the translations it looked up when this counter moves;
// the documented way to tell it that LANGUAGE changed.
extern "C" int _nl_msg_cat_cntr;

namespace
{

// Keeps one table of how each language writes numbers and dates and one pointer to the entry in
// force, and formats through that entry. Select is the hinge: it looks the code up with Find,
// moves the pointer and brings gettext's domain, message locale and LANGUAGE in line with it, so
// it has to run before a text is translated or a number written that should not come out German.
// It also remembers what LANGUAGE first held, for the way back to German and for programs started
// later. This state belongs to the whole process and has no lock.
const char* const NBSP = "\u00a0";

// Points into the static vector of Languages(), which does not change once built, so the pointer
// stays valid. Null until the first Select that succeeds.
const CReportLanguage::Language* current = nullptr;
bool originalKept = false;
// Kept with "LANGUAGE=" in front, which tells a variable set to nothing from one that was not set
// at all.
std::string originalLanguage;

} // namespace

// German has to stay the first entry, because Current falls back to front(). percentFormat goes
// through FormatText, where "%%" stands for one percent sign: "%%%s" with 75 gives "%75".
const std::vector<CReportLanguage::Language>& CReportLanguage::Languages()
{
    // Separators and shares as they are written in each language (with
    // the Latin digits of the game's apples in Arabic too, so a task on
    // the sheet looks as it does in the game).
    static const std::vector<Language> languages = {
        {"de", "Deutsch", false, ".", ",", 1, "%s %%", '.', true},
        {"en", "Englisch", false, ",", ".", 1, "%s%%", '/', false},
        {"tr", "Türkisch", false, ".", ",", 1, "%%%s", '.', false},
        {"ru", "Russisch", false, NBSP, ",", 1, "%s\u00a0%%", '.', false},
        {"uk", "Ukrainisch", false, NBSP, ",", 1, "%s%%", '.', false},
        {"pl", "Polnisch", false, NBSP, ",", 2, "%s%%", '.', false},
        {"ar", "Arabisch", true, ",", ".", 1, "%s%%", '/', false},
    };
    return languages;
}

const CReportLanguage::Language* CReportLanguage::Find(const std::string& code)
{
    // Takes the part before the first separator in lower case: "tr_TR.UTF-8" stops at '_' and
    // leaves "tr". An empty code, or one that starts with a separator, matches no entry.
    std::string language;
    for (char c : code)
    {
        if (c == '_' || c == '-' || c == '.' || c == '@')
            break;
        language += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const Language& known : Languages())
        if (language == known.code)
            return &known;
    return nullptr;
}

std::string CReportLanguage::LanguageList()
{
    std::string list;
    const std::vector<Language>& languages = Languages();
    for (std::size_t i = 0; i < languages.size(); ++i)
    {
        if (i > 0)
            list += i + 1 == languages.size() ? " und " : ", ";
        list += std::string(languages[i].germanName) + " (" + languages[i].code + ")";
    }
    return list;
}

std::string CReportLanguage::FromEnvironment(const char* (*get)(const char* name))
{
    std::string locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = get(variable);
        if (value != nullptr && value[0] != '\0')
        {
            locale = value;
            break;
        }
    }
    // gettext leaves LANGUAGE aside in the "C" locale.
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return "de";
    // A LANGUAGE that is set decides alone: with LANG=tr_TR.UTF-8 the list "fr:pl_PL" gives "pl",
    // but "fr" by itself gives German and not the locale's Turkish.
    const char* list = get("LANGUAGE");
    if (list != nullptr && list[0] != '\0')
    {
        const std::string entries = list;
        std::size_t start = 0;
        // The <= lets a list that ends in ':' yield one last empty entry, which Find refuses.
        // After the last entry start is size + 1, which ends the loop.
        while (start <= entries.size())
        {
            std::size_t end = entries.find(':', start);
            if (end == std::string::npos)
                end = entries.size();
            const Language* language = Find(entries.substr(start, end - start));
            if (language != nullptr)
                return language->code;
            start = end + 1;
        }
        return "de";
    }
    const Language* language = Find(locale);
    return language != nullptr ? language->code : "de";
}

bool CReportLanguage::Select(const std::string& code, const std::string& localeFolder, std::string& warning)
{
    warning.clear();
    const Language* language = Find(code.empty() ? "de" : code);
    if (language == nullptr)
        return false;
    // Has to happen before the setenv calls below and just once: a second Select would otherwise
    // take the value set by the first for the user's own.
    if (!originalKept)
    {
        const char* before = std::getenv("LANGUAGE");
        originalLanguage = before != nullptr ? std::string("LANGUAGE=") + before : "";
        originalKept = true;
    }
    current = language;

    bindtextdomain(TEXT_DOMAIN, localeFolder.c_str());
    bind_textdomain_codeset(TEXT_DOMAIN, "UTF-8");
    if (std::strcmp(language->code, "de") == 0)
    {
        // The texts in the code: no catalogue, and the messages' locale the
        // "C" one the program always had (the system's own messages, such
        // as "Permission denied", stay as they were).
        std::setlocale(LC_MESSAGES, "C");
        // Going back to German restores the user's LANGUAGE, or removes it if there was none, so
        // nothing of an earlier Select stays in the environment.
        const std::size_t equals = originalLanguage.find('=');
        if (equals != std::string::npos)
            setenv("LANGUAGE", originalLanguage.c_str() + equals + 1, 1);
        else
            unsetenv("LANGUAGE");
    }
    else
    {
        // gettext follows LANGUAGE only outside the "C" locale, and a
        // machine may have no other locale generated than C.UTF-8 (which
        // glibc always has). Only the messages' category changes: numbers
        // in the page's charts and the table are written by the program,
        // never by the locale.
        if (std::setlocale(LC_MESSAGES, "C.UTF-8") == nullptr)
            std::setlocale(LC_MESSAGES, "C.utf8");
        setenv("LANGUAGE", language->code, 1);
        const std::string catalogue =
            localeFolder + "/" + language->code + "/LC_MESSAGES/" + TEXT_DOMAIN + ".mo";
        struct stat info;
        if (stat(catalogue.c_str(), &info) != 0)
            warning = std::string("Kein Katalog für ") + language->germanName + " (" + catalogue +
                      "): die Texte bleiben deutsch.";
    }
    // Has to follow the changes to the locale and to LANGUAGE; without it gettext could go on
    // handing out texts it found for the language before.
    ++_nl_msg_cat_cntr;
    return true;
}

const CReportLanguage::Language& CReportLanguage::Current()
{
    return current != nullptr ? *current : Languages().front();
}

std::string CReportLanguage::LocaleFolder()
{
    char path[4096];
    // readlink writes no terminating zero, so one byte of the buffer is held back for it and
    // length says where it goes.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length > 0)
    {
        path[length] = '\0';
        std::string folder = path;
        folder = folder.substr(0, folder.rfind('/')) + "/locale";
        struct stat info;
        if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return folder;
    }
    return OMBRELUX_LOCALE_DIR;
}

std::string CReportLanguage::OriginalLanguageSetting()
{
    // No Select has touched the environment yet, so its present value is still the original one.
    if (!originalKept)
    {
        const char* now = std::getenv("LANGUAGE");
        return now != nullptr ? std::string("LANGUAGE=") + now : "";
    }
    return originalLanguage;
}

std::string CReportLanguage::Number(long long value)
{
    const Language& language = Current();
    const bool negative = value < 0;
    std::string digits = std::to_string(negative ? -value : value);
    // Grouping starts at 3 + minimumGroupingDigits digits: from four with 1, from five with 2. The
    // inserts run from the right, so the places still to come do not shift, however many bytes the
    // separator has: 1234567 is cut at 4, then at 1.
    if (static_cast<int>(digits.size()) >= 3 + language.minimumGroupingDigits)
        for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
            digits.insert(static_cast<std::size_t>(at), language.groupSeparator);
    return negative ? "-" + digits : digits;
}

std::string CReportLanguage::Decimal(double value, int digits)
{
    // The program changes the locale for messages alone, so snprintf writes a '.' here, which then
    // gives way to the language's sign. With digits 0 there is no point to replace.
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", digits, value);
    std::string written = text;
    const std::size_t point = written.find('.');
    if (point != std::string::npos)
        written.replace(point, 1, Current().decimalSeparator);
    return written;
}

std::string CReportLanguage::Percent(int part, int whole)
{
    // Rounds to whole percent, halves upwards: 3 of 8 is 37.5 and gives 38. A whole of 0 gives 0,
    // which spares callers the test.
    const long long share = whole <= 0 ? 0 : std::lround(100.0 * part / whole);
    return FormatText(Current().percentFormat, {Number(share)});
}

std::string CReportLanguage::Date(int year, int month, int day, bool withYear)
{
    const Language& language = Current();
    char text[32];
    if (withYear)
        std::snprintf(text, sizeof(text), "%02d%c%02d%c%04d", day, language.dateSeparator, month,
                      language.dateSeparator, year);
    else if (language.shortDateDot)
        std::snprintf(text, sizeof(text), "%02d%c%02d%c", day, language.dateSeparator, month, language.dateSeparator);
    else
        std::snprintf(text, sizeof(text), "%02d%c%02d", day, language.dateSeparator, month);
    return text;
}

std::string CReportLanguage::Ltr(const std::string& html)
{
    return Current().rightToLeft ? "<bdi dir=\"ltr\">" + html + "</bdi>" : html;
}

std::string CReportLanguage::LtrText(const std::string& text)
{
    // LEFT-TO-RIGHT ISOLATE ... POP DIRECTIONAL ISOLATE
    return Current().rightToLeft ? "\u2066" + text + "\u2069" : text;
}

std::string CReportLanguage::HtmlAttributes()
{
    const Language& language = Current();
    return std::string("lang=\"") + language.code + "\"" + (language.rightToLeft ? " dir=\"rtl\"" : "");
}
