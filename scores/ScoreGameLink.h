// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A score row has no time of its own: the scores table is the designed one
// (id, name, score) and stays so. A row is dated by the game it came with,
// the way the class service keys it (CClassOutbox::ReadScoreGame): of the
// rows with its name and points, the k-th in row order goes with the k-th
// game of them that ended in game over, which the game stored right after
// it. A row without such a game (a file from before the learning record, a
// record that could not be stored) was stored before every later row, so
// it is no younger than the games of later rows: it is dated by the
// earliest end among them.
//
// SCORE_GAME_ENDS gives each score row (?1: only the rows of that name,
// or everyone's when it is '') as: id, ended (the end of its own game, null
// without one), later (the earliest end of a later row's game, null when
// no later row has one). It needs the tables scores and games.
static const char* const SCORE_GAME_ENDS =
    "with finished as ("
    "  select ended, name, score, row_number() over (partition by name, score order by id) as k"
    "  from games where ending = 'gameover'),"
    " ranked as ("
    "  select id, name, score, row_number() over (partition by name, score order by id) as k from scores),"
    " linked as ("
    "  select r.id, r.name, f.ended from ranked r"
    "  left join finished f on f.name = r.name and f.score = r.score and f.k = r.k),"
    " dated as ("
    "  select id, name, ended, min(ended) over (order by id desc rows between unbounded preceding and 1 preceding)"
    "  as later from linked)"
    " select id, ended, later from dated where ?1 = '' or name = ?1";
