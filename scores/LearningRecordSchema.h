// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The learning record lives in scores.db beside the scores table, in two
// tables of its own that are created when missing. The scores table and its
// rows are never touched by the record.
//
// games: one row per recorded game.
//   name          the player's name, sanitised as for the score
//   started       calendar time (Unix seconds, UTC) when the game started
//   ended         calendar time when it ended
//   score         the points when it ended (also when it was left early)
//   wrongAnswers  answers that matched no apple
//   ending        'gameover', 'f2', 'escape' or 'quit' (the window closed)
//   practice      1 for a game played in practice mode (ombrelux --ueben),
//                 else 0; added in place to files made before it existed
// outcomes: one row per apple that left the game, in the order they left.
//   game          games.id
//   lhs, op, rhs  the task as shown: 7 'x' 8, or 56 ':' 7
//   result        the answer that strikes the apple
//   numberRange   10, 20 or 99 (F9, F10, F11)
//   outcome       'answered', 'horse' or 'fell'
//   seconds       for 'answered': seconds of play from appearing to being
//                 struck (help overlay time not counted); NULL otherwise
static const char* const LEARNING_RECORD_SCHEMA =
    "create table if not exists games ("
    " id INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " started INTEGER NOT NULL,"
    " ended INTEGER NOT NULL,"
    " score INTEGER NOT NULL,"
    " wrongAnswers INTEGER NOT NULL,"
    " ending TEXT NOT NULL,"
    " practice INTEGER NOT NULL DEFAULT 0);"
    "create table if not exists outcomes ("
    " id INTEGER PRIMARY KEY,"
    " game INTEGER NOT NULL REFERENCES games(id),"
    " lhs INTEGER NOT NULL,"
    " op TEXT NOT NULL,"
    " rhs INTEGER NOT NULL,"
    " result INTEGER NOT NULL,"
    " numberRange INTEGER NOT NULL,"
    " outcome TEXT NOT NULL,"
    " seconds REAL);"
    "create index if not exists outcomesByGame on outcomes(game);"
    "create index if not exists gamesByName on games(name);";

// Finds out whether a games table has the practice column.
static const char* const HAS_PRACTICE_COLUMN =
    "select count(*) from pragma_table_info('games') where name = 'practice';";
// Gives the games table of an older file its practice column; its games
// were all played in the designed game.
static const char* const ADD_PRACTICE_COLUMN =
    "alter table games add column practice INTEGER NOT NULL DEFAULT 0;";
