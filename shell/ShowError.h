// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// The one error channel of the game. Every report has the form
// "<message>\nFehler: <detail>", cut to fit a 1024-byte buffer.
constexpr std::size_t ERROR_BUFFER_SIZE = 1024;

// Formats the report into buffer (ERROR_BUFFER_SIZE bytes). Control
// characters and invalid UTF-8 in message and detail are replaced, so the
// report is plain text on any terminal.
void FormatError(char* buffer, const char* detail, const char* message);

// Shows the report in an error box titled "Fehlermeldung" (parented to the
// game window once it exists) unless quiet, and writes it to standard error.
void ShowError(const char* detail, const char* message, bool quiet = false);

// A failure the game can live with: the same text, standard error only.
void LogError(const char* detail, const char* message);

// A fatal failure: ShowError, then CFramework::Shutdown and exit(1).
[[noreturn]] void FatalError(const char* detail, const char* message);
