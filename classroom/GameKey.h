// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "scores/GameRecord.h"
#include "scores/OutboxScore.h"

class CClassOutbox;

// The class server knows each game and each score row by a key: the
// SHA-256 of the row itself in one fixed text form, which the server makes
// from what it receives (class-server.sql, ombrelux_spiel_text and
// ombrelux_punkte_text) and the class service and the report make here to
// ask what the server has. Since the key is the game, a score file copied
// to a second machine sends nothing twice, and nobody can take a game's key
// ahead of it with another game.
//
// The game must be as the service sends it: the name stored (letters,
// digits, blanks), every outcome one the game can show. Seconds count as
// whole thousandths (unknown ones as "-").

// Thousandths of a second as the key and the server count them: the
// seconds written with three decimals; -1 for unknown (negative) seconds.
int KeyMilliseconds(float seconds);

// A score row is known by the key of the game it came with (two machines'
// rows of the same name, points and row number are two rows; a copy of a
// file's row is the same row), or by its row number when the file has no
// game for it.
std::string GameKeyText(const GameRecord& game);
std::string ScoreKeyText(const OutboxScore& score);

std::string GameKey(const GameRecord& game);
std::string ScoreKey(const OutboxScore& score);

// Finds the game a score row came with in outbox's file and sets its key;
// false (with outbox.error) when the file could not be read.
bool LinkScoreGame(CClassOutbox& outbox, OutboxScore& score);
