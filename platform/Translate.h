// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>
#include <string>

// The report program's texts in the language its reader chose. The German
// text in the code is the message id; gettext's catalogues of the domain
// "ombrelux-report" (po/ in the sources) give the other languages. Only
// ombrelux-report ever chooses a language (CReportLanguage); the game never
// sets a message locale, so for it every text stays the German one.
constexpr const char* TEXT_DOMAIN = "ombrelux-report";

// A text marked for the catalogues but looked up elsewhere (where it is
// used, through Tr).
#define N_(text) text

// german in the chosen language.
const char* Tr(const char* german);
// The form of singular or plural that the chosen language uses for n.
const char* TrN(const char* singular, const char* plural, unsigned long n);
// german in the chosen language, told apart by context from the same
// German word elsewhere (a column name, a short label).
const char* TrP(const char* context, const char* german);

// format with its placeholders filled: "%s" takes the next argument,
// "%2$s" the second, "%%" is a percent sign. Nothing else is interpreted,
// so a translated text can move its arguments but never read more than
// are given (a missing one stays empty).
std::string FormatText(const char* format, std::initializer_list<std::string> arguments);
