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
//   ownSeconds    for 'answered': the child's own answer time, seconds of
//                 play from the moment its whole task could be read (or
//                 from the child's previous Space, if later) to the Space
//                 that struck it; NULL otherwise and in older games
//   sharedAnswer  1 when the answer struck apples of two or more different
//                 facts at once, else 0
//   afterWrongAnswer  1 when the child had sent one or more answers that
//                 struck nothing while this apple's task could be read (a
//                 hit among guesses), else 0
// ownSeconds, sharedAnswer and afterWrongAnswer are added in place to files
// made before they existed, like practice.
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
    " seconds REAL,"
    " ownSeconds REAL,"
    " sharedAnswer INTEGER NOT NULL DEFAULT 0,"
    " afterWrongAnswer INTEGER NOT NULL DEFAULT 0);"
    "create index if not exists outcomesByGame on outcomes(game);"
    "create index if not exists gamesByName on games(name);";

// Finds out whether table ?1 has the column ?2 (SQLite's column names are
// the same in any case).
static const char* const HAS_COLUMN = "select count(*) from pragma_table_info(?1) where name = ?2 collate nocase;";

// The columns that came after the first learning record, each with the
// statement that gives an older file its column in place.
struct AddedColumn
{
    const char* table;
    const char* column;
    const char* add;
};
static const AddedColumn ADDED_COLUMNS[] = {
    // Games of an older file were all played in the designed game.
    {"games", "practice", "alter table games add column practice INTEGER NOT NULL DEFAULT 0;"},
    // Outcomes of an older file have no own answer time: NULL.
    {"outcomes", "ownSeconds", "alter table outcomes add column ownSeconds REAL;"},
    {"outcomes", "sharedAnswer", "alter table outcomes add column sharedAnswer INTEGER NOT NULL DEFAULT 0;"},
    {"outcomes", "afterWrongAnswer", "alter table outcomes add column afterWrongAnswer INTEGER NOT NULL DEFAULT 0;"},
};
