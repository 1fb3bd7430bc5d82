-- SPDX-License-Identifier: GPL-3.0-or-later
-- Ombrelux: the class record on the school's PostgreSQL server.
--
-- Run once by the admin as a database superuser, in the class's own database:
--   createdb ombrelux
--   psql -d ombrelux -f class-server.sql
-- Running it again is harmless and brings an older set of tables up to date.
--
-- Every game keeps the machine it came from and its row number in that
-- machine's score file; the pair is unique, so a game sent twice (the reply
-- to a commit lost on the way) is stored once. The group role
-- ombrelux_spieler may add rows and read them, nothing else: no update, no
-- delete, no truncate, no other table.

\set ON_ERROR_STOP on
set client_min_messages = warning;

do $$
begin
    if not exists (select from pg_catalog.pg_roles where rolname = 'ombrelux_spieler') then
        create role ombrelux_spieler nologin;
    end if;
end
$$;

create table if not exists games (
    id bigserial primary key,
    machine text not null check (machine ~ '^[0-9a-f]{32}$'),
    local_game bigint not null,
    name text not null,
    started bigint not null,
    ended bigint not null,
    score integer not null,
    wrong_answers integer not null,
    ending text not null,
    received timestamptz not null default now(),
    unique (machine, local_game)
);
alter table games add column if not exists practice boolean not null default false;

create table if not exists outcomes (
    id bigserial primary key,
    game bigint not null references games (id),
    position integer not null,
    lhs integer not null,
    op text not null check (op in ('x', ':')),
    rhs integer not null,
    result integer not null,
    number_range integer not null,
    outcome text not null check (outcome in ('answered', 'horse', 'fell')),
    seconds real,
    unique (game, position)
);

create table if not exists scores (
    id bigserial primary key,
    machine text not null check (machine ~ '^[0-9a-f]{32}$'),
    local_score bigint not null,
    name text not null,
    score integer not null,
    received timestamptz not null default now(),
    unique (machine, local_score)
);

create index if not exists games_by_name on games (name);
create index if not exists scores_by_score on scores (score desc);

-- Only what the game needs, and only for the class's players.
revoke all on games, outcomes, scores from public;
revoke all on games, outcomes, scores from ombrelux_spieler;
revoke all on sequence games_id_seq, outcomes_id_seq, scores_id_seq from public;
grant select, insert on games, outcomes, scores to ombrelux_spieler;
grant usage on sequence games_id_seq, outcomes_id_seq, scores_id_seq to ombrelux_spieler;
revoke create on schema public from public;
grant usage on schema public to ombrelux_spieler;
