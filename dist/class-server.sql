-- SPDX-License-Identifier: GPL-3.0-or-later
-- Ombrelux: the class record on the school's PostgreSQL server.
--
-- Run by the admin as a database superuser, in each class's own database:
--   createdb klasse_4b
--   psql -d klasse_4b -f class-server.sql
-- Running it again is harmless and brings an older set of tables up to date
-- (games of the first class server version keep their rows and get their
-- keys).
--
-- The server is an interface, not open tables. Two group roles, made once
-- for the whole server and shared by every class database on it:
--   ombrelux_dienst  the machines' class service (ombrelux-klassendienst):
--                    registers its machine, sends games and scores, reads
--                    the class's best three, a child's history and the
--                    deletions;
--   ombrelux_lehrer  teachers: read the class, delete a child or the class,
--                    make a child's access copy, let the retention period
--                    run.
-- Neither may touch a table: each may only EXECUTE the SECURITY DEFINER
-- functions below, which run with a fixed search_path and check every row
-- as the game's reader checks the score file. The login roles are made per
-- class (or per machine) with ombrelux_zugang(); doc/klassenserver.md has the
-- commands. Limits (see "Bounds" below) are documented in doc/klassenserver.md.

\set ON_ERROR_STOP on
set client_min_messages = warning;

-- A machine's session left idle inside a transaction, or a statement of one
-- that runs far longer than any call of the class service, would hold the
-- locks this script takes for ever: such sessions are ended first (the
-- class services connect again by themselves).
do $$
begin
    perform pg_catalog.pg_terminate_backend(a.pid)
    from pg_catalog.pg_stat_activity a
    where a.datname = current_database() and a.pid <> pg_catalog.pg_backend_pid()
      and exists (select from pg_catalog.pg_auth_members m
                  join pg_catalog.pg_roles g on g.oid = m.roleid and g.rolname = 'ombrelux_dienst'
                  where m.member = a.usesysid)
      and (a.state like 'idle in transaction%'
           or (a.state = 'active' and a.query_start < pg_catalog.now() - interval '20 seconds'));
end
$$;
set lock_timeout = '30s';

-- ------------------------------------------------------------------ roles
do $$
begin
    if not exists (select from pg_catalog.pg_roles where rolname = 'ombrelux_dienst') then
        create role ombrelux_dienst nologin;
    end if;
    if not exists (select from pg_catalog.pg_roles where rolname = 'ombrelux_lehrer') then
        create role ombrelux_lehrer nologin;
    end if;
exception when duplicate_object or unique_violation then
    -- Another class's script made it at the same moment.
    null;
end
$$;

-- Nobody but the owner makes objects here, and only the login roles that
-- ombrelux_zugang names may connect to this class's database.
revoke create on schema public from public;
do $$
begin
    execute format('revoke connect, temporary on database %I from public', current_database());
end
$$;

-- ----------------------------------------------------------------- tables
-- The class database's own identity: a machine whose class service sees it
-- change knows the database was made anew and sends its games again.
create table if not exists klasse (
    einzig boolean primary key default true check (einzig),
    id text not null,
    angelegt timestamptz not null default now()
);
insert into klasse (id) values (replace(gen_random_uuid()::text, '-', '')) on conflict do nothing;

-- Each machine's class service: its random id and the SHA-256 of its
-- secret, the login it registered with, when.
create table if not exists rechner (
    id text primary key check (id ~ '^[0-9a-f]{32}$'),
    geheimnis bytea not null,
    anmeldung name not null,
    angemeldet timestamptz not null default now()
);

-- What each machine sent per day, for the daily caps.
create table if not exists tagesmenge (
    rechner text not null references rechner (id) on delete cascade,
    tag date not null,
    spiele integer not null default 0,
    aufgaben integer not null default 0,
    punkte integer not null default 0,
    primary key (rechner, tag)
);

-- What each child (its account, or its name in a room with one shared
-- account) sent per day, for the daily caps of one child: whoever fills
-- them fills only their own.
create table if not exists kontomenge (
    name text not null,
    tag date not null,
    spiele integer not null default 0,
    aufgaben integer not null default 0,
    primary key (name, tag)
);

-- The children a login brought first per day: a leaked login cannot
-- flood the class with new names.
create table if not exists neue_namen (
    anmeldung name not null,
    tag date not null,
    anzahl integer not null default 0,
    primary key (anmeldung, tag)
);

-- One row per deleted name ('' for the whole class), renumbered by each
-- deletion, so a machine asks for everything after the last number it
-- applied.
create table if not exists loeschungen (
    nr bigserial primary key,
    name text not null unique,
    geloescht timestamptz not null default now(),
    von name not null default session_user
);

-- The class database's settings. aufbewahrung_monate: how many months after
-- a game it is kept (games, their outcomes and score rows, and deletion
-- records); changed by the admin with ombrelux_aufbewahrung_setzen().
create table if not exists einstellungen (
    name text primary key,
    wert text not null,
    check (name <> 'aufbewahrung_monate' or (wert ~ '^[0-9]{1,3}$' and wert::integer between 1 and 120))
);
insert into einstellungen (name, wert) values ('aufbewahrung_monate', '18') on conflict do nothing;
-- gemeinsames_konto: 'ja' where a room shares one account for every child
-- (typed names are then the children), 'nein' where each child logs in
-- with an account of its own (the account is the child).
alter table einstellungen drop constraint if exists einstellungen_check1;
alter table einstellungen add constraint einstellungen_check1
    check (name <> 'gemeinsames_konto' or wert in ('ja', 'nein'));
insert into einstellungen (name, wert) values ('gemeinsames_konto', 'nein') on conflict do nothing;

create table if not exists games (
    id bigserial primary key,
    machine text not null check (machine ~ '^[0-9a-f]{32}$'),
    local_game bigint,
    name text not null,
    started bigint not null,
    ended bigint not null,
    score integer not null,
    wrong_answers integer not null,
    ending text not null,
    received timestamptz not null default now()
);
alter table games add column if not exists practice boolean not null default false;
alter table games add column if not exists schluessel text;
alter table games add column if not exists aufgaben integer;
alter table games add column if not exists anmeldung name;
-- Where each child has an account of its own, name is the account's login
-- name; getippt is the name the child typed, vollname the account's full
-- name (both for the teacher's page).
alter table games add column if not exists getippt text;
alter table games add column if not exists vollname text;
alter table games alter column local_game drop not null;
alter table games drop constraint if exists games_machine_local_game_key;

create table if not exists outcomes (
    id bigserial primary key,
    game bigint not null references games (id) on delete cascade,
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
alter table outcomes add column if not exists own_seconds real;
alter table outcomes add column if not exists shared_answer boolean not null default false;
-- The points a struck apple earned (null in games of the versions before).
alter table outcomes add column if not exists punkte integer;
-- Deleting a game takes its outcomes with it (older tables had no cascade).
alter table outcomes drop constraint if exists outcomes_game_fkey;
alter table outcomes add constraint outcomes_game_fkey foreign key (game) references games (id) on delete cascade;

create table if not exists scores (
    id bigserial primary key,
    machine text not null check (machine ~ '^[0-9a-f]{32}$'),
    local_score bigint,
    name text not null,
    score integer not null,
    received timestamptz not null default now()
);
alter table scores add column if not exists schluessel text;
alter table scores add column if not exists anmeldung name;
-- When the game the row came with ended (null when the machine's file had
-- no game for it): a score row is kept as long as its game.
alter table scores add column if not exists spiel_ende bigint;
-- The typed name the best three shows (null: the name itself).
alter table scores add column if not exists getippt text;
alter table scores alter column local_score drop not null;
alter table scores drop constraint if exists scores_machine_local_score_key;

-- ---------------------------------------------------------- the game's key
-- A game's key is the SHA-256 of the game itself in one fixed text form,
-- made by the server from what was sent (the class service makes the same
-- text to ask what the server has). Whoever sends a game, only that very
-- game can stand under its key: a copied score file sends nothing twice,
-- and no key can be taken ahead of its game. Seconds count as whole
-- thousandths.
create or replace function ombrelux_spiel_text(
    p_name text, p_started bigint, p_ended bigint, p_score integer, p_wrong integer, p_ending text,
    p_practice boolean, p_lhs integer[], p_op text[], p_rhs integer[], p_result integer[],
    p_range integer[], p_outcome text[], p_ms integer[], p_own_ms integer[], p_shared boolean[])
returns text
language sql immutable
set search_path = pg_catalog, pg_temp
as $$
    select 'g1' || E'\n' || p_name || '|' || p_started || '|' || p_ended || '|' || p_score || '|' || p_wrong
        || '|' || p_ending || '|' || case when p_practice then '1' else '0' end
        || coalesce((select string_agg(E'\n' || l || ' ' || o || ' ' || r || ' ' || e || ' ' || z || ' ' || k
                                       || ' ' || coalesce(m::text, '-') || ' ' || coalesce(om::text, '-')
                                       || ' ' || case when s then '1' else '0' end, '' order by i)
                     from unnest(p_lhs, p_op, p_rhs, p_result, p_range, p_outcome, p_ms, p_own_ms, p_shared)
                          with ordinality as t (l, o, r, e, z, k, m, om, s, i)), '')
$$;

-- A score row is known by its game when the machine's file has one for it
-- (the game that ended in game over with these points, counted in order
-- for the name and points), else by its row number there.
create or replace function ombrelux_punkte_text(p_name text, p_score integer, p_lokal bigint, p_spiel text)
returns text
language sql immutable
set search_path = pg_catalog, pg_temp
as $$
    select 's1' || E'\n' || p_name || '|' || p_score || '|' || coalesce('g' || p_spiel, p_lokal::text)
$$;
drop function if exists ombrelux_punkte_text(text, integer, bigint);

create or replace function ombrelux_schluessel(p_text text)
returns text
language sql immutable
set search_path = pg_catalog, pg_temp
as $$
    select encode(sha256(convert_to(p_text, 'UTF8')), 'hex')
$$;

-- Games and scores of the first version get their keys, and a game that
-- stood twice under two machines' ids (a copied score file) stays once.
do $$
begin
    if exists (select from games where schluessel is null) then
        update games g set schluessel = ombrelux_schluessel(ombrelux_spiel_text(
                g.name, g.started, g.ended, g.score, g.wrong_answers, g.ending, g.practice,
                t.lhs, t.op, t.rhs, t.result, t.number_range, t.outcome, t.ms, t.own_ms, t.shared)),
            aufgaben = coalesce(array_length(t.lhs, 1), 0)
        from (select g2.id,
                     array_agg(o.lhs order by o.position) filter (where o.id is not null) as lhs,
                     array_agg(o.op order by o.position) filter (where o.id is not null) as op,
                     array_agg(o.rhs order by o.position) filter (where o.id is not null) as rhs,
                     array_agg(o.result order by o.position) filter (where o.id is not null) as result,
                     array_agg(o.number_range order by o.position) filter (where o.id is not null) as number_range,
                     array_agg(o.outcome order by o.position) filter (where o.id is not null) as outcome,
                     array_agg(round(o.seconds::numeric * 1000)::integer order by o.position)
                         filter (where o.id is not null) as ms,
                     array_agg(round(o.own_seconds::numeric * 1000)::integer order by o.position)
                         filter (where o.id is not null) as own_ms,
                     array_agg(o.shared_answer order by o.position) filter (where o.id is not null) as shared
              from games g2 left join outcomes o on o.game = g2.id
              where g2.schluessel is null
              group by g2.id) t
        where g.id = t.id;
        delete from games g using games h
        where g.schluessel = h.schluessel and g.id > h.id;
    end if;
    if exists (select from scores where schluessel is null) then
        -- Each score row of a machine with the game it came with: the k-th
        -- row of a name and points with the k-th game over of them.
        update scores s set schluessel = ombrelux_schluessel(ombrelux_punkte_text(
                s.name, s.score, coalesce(s.local_score, s.id), t.spiel))
        from (select r.id, g.schluessel as spiel
              from (select id, machine, name, score,
                           row_number() over (partition by machine, name, score
                                              order by coalesce(local_score, id)) as k
                    from scores where schluessel is null) r
              left join (select machine, name, score, schluessel,
                                row_number() over (partition by machine, name, score
                                                   order by coalesce(local_game, id)) as k
                         from games where ending = 'gameover') g
                on g.machine = r.machine and g.name = r.name and g.score = r.score and g.k = r.k) t
        where s.id = t.id;
        delete from scores s using scores t
        where s.schluessel = t.schluessel and s.id > t.id;
    end if;
end
$$;
alter table games alter column schluessel set not null;
alter table games alter column aufgaben set not null;
alter table scores alter column schluessel set not null;

create unique index if not exists games_by_key on games (schluessel);
create unique index if not exists scores_by_key on scores (schluessel);
create index if not exists games_by_name on games (name);
create index if not exists games_by_name_newest on games (name, started desc, id desc);
create index if not exists scores_by_score on scores (score desc, id);
create index if not exists scores_by_name on scores (name, score desc);
create index if not exists outcomes_by_game on outcomes (game, position);

-- ------------------------------------------------------------------ bounds
-- Documented in doc/klassenserver.md; a change here is a change there.
create or replace function ombrelux_grenze(p_was text)
returns bigint
language sql immutable
set search_path = pg_catalog, pg_temp
as $$
    select case p_was
        when 'spiele_pro_tag' then 2000          -- games one machine sends per day
        when 'aufgaben_pro_tag' then 60000       -- apples one machine sends per day
        when 'punkte_pro_tag' then 2000          -- score rows one machine sends per day
        when 'aufgaben_pro_spiel' then 20000     -- apples of one game
        when 'verlauf' then 20000                -- apples of one child's history, newest games first
        when 'kinder' then 300                   -- children of one class page
        when 'klasse' then 2000000               -- apples of one class page
        when 'rechner_pro_tag' then 100          -- machines registering per day
        when 'rechner' then 1000                 -- machines of one class
        when 'schluessel' then 5000              -- keys asked about at once
        when 'loeschungen' then 1000             -- deletions handed out at once
        when 'zukunft' then 600                  -- seconds a machine's clock may run ahead
        when 'auskunft' then 20000               -- rows of an access copy handed out at once
        when 'aufbewahrung' then 2000            -- expired games deleted at once
        when 'spiele_pro_kind_tag' then 300      -- games of one child (account) per day
        when 'aufgaben_pro_kind_tag' then 12000  -- apples of one child per day (over 3 hours at top speed)
        when 'neue_kinder_pro_tag' then 40       -- children one login brings first per day
        when 'kinder_pro_quelle' then 60         -- children of one login on the class page
        when 'rechner_pro_anmeldung_tag' then 2  -- machines one login registers per day, beyond its connections
        -- The game's own pace and points (game/CGame.h, learning/CPracticePace.h,
        -- classroom/ClassMessage.h): a test ties each to them.
        when 'erstes_intervall_ms' then 3500     -- the spawn interval a game starts with
        when 'intervall_schritt_ms' then 500     -- its step down
        when 'rampe_s' then 90                   -- seconds of play between two steps
        when 'kuerzestes_intervall_ms' then 500  -- the shortest interval, in both modes
        when 'punkte_min' then 100               -- points of a struck apple: from
        when 'punkte_max' then 500               -- to
        when 'punkte_schritt' then 100           -- in steps of
        when 'eigene_zeit_ms' then 200           -- the shortest own answer time of a child
    end
$$;

-- The most apples a game of p_sekunden (its end's calendar second minus its
-- start's) can have had: the first at once, then one per spawn interval,
-- which starts at 'erstes_intervall_ms' and falls by a step every 'rampe_s'
-- seconds down to 'kuerzestes_intervall_ms'; in practice mode the pace can
-- be the shortest from the start. Time under the help overlay only makes
-- a game longer than its play.
create or replace function ombrelux_aepfel_hoechstens(p_sekunden bigint, p_practice boolean)
returns bigint
language plpgsql immutable
set search_path = pg_catalog, public, pg_temp
as $$
declare
    first_ms bigint := ombrelux_grenze('erstes_intervall_ms');
    step_ms bigint := ombrelux_grenze('intervall_schritt_ms');
    ramp_s bigint := ombrelux_grenze('rampe_s');
    shortest_ms bigint := ombrelux_grenze('kuerzestes_intervall_ms');
    steps bigint := (first_ms - shortest_ms) / step_ms;
    played bigint := p_sekunden + 1; -- both ends are whole calendar seconds
    apples bigint := 1;
begin
    if p_sekunden is null or p_sekunden < 0 then
        return 0;
    end if;
    if p_practice then
        return 1 + ceil(played * 1000.0 / shortest_ms)::bigint;
    end if;
    for k in 0 .. steps - 1 loop
        apples := apples + ceil(least(ramp_s, greatest(0, played - ramp_s * k)) * 1000.0 / (first_ms - step_ms * k))::bigint;
    end loop;
    return apples + ceil(greatest(0, played - ramp_s * steps) * 1000.0 / shortest_ms)::bigint;
end
$$;

-- ------------------------------------------------------- internal helpers
-- The machine id and secret of a call; false for an unknown machine or a
-- wrong secret.
create or replace function ombrelux_rechner_ok(p_rechner text, p_geheimnis text)
returns boolean
language sql stable
set search_path = pg_catalog, public, pg_temp
as $$
    select exists (select from rechner
                   where id = p_rechner and geheimnis = sha256(convert_to(coalesce(p_geheimnis, ''), 'UTF8')))
$$;

-- The same, as an error for the functions that answer with rows.
create or replace function ombrelux_rechner_pruefen(p_rechner text, p_geheimnis text)
returns void
language plpgsql stable
set search_path = pg_catalog, public, pg_temp
as $$
begin
    if not ombrelux_rechner_ok(p_rechner, p_geheimnis) then
        raise exception 'ombrelux: unbekannter Rechner' using errcode = '28000';
    end if;
end
$$;

-- Which of these keys (of games or scores) the server has; at most
-- 'schluessel' keys at once.
create or replace function ombrelux_vorhanden(p_schluessel text[])
returns table (schluessel text)
language plpgsql stable
set search_path = pg_catalog, public, pg_temp
as $$
begin
    if coalesce(array_length(p_schluessel, 1), 0) > ombrelux_grenze('schluessel') then
        raise exception 'ombrelux: höchstens % Schlüssel auf einmal', ombrelux_grenze('schluessel')
            using errcode = '54000';
    end if;
    return query
        select k from unnest(p_schluessel) as k
        where exists (select from games g where g.schluessel = k)
           or exists (select from scores s where s.schluessel = k);
end
$$;

-- A name as the game stores it: letters, digits and blanks, 1 to 14 bytes.
create or replace function ombrelux_name_ok(p_name text)
returns boolean
language sql immutable
set search_path = pg_catalog, pg_temp
as $$
    select p_name is not null and (p_name ~ '^[A-Za-z0-9 ]{1,14}$' or p_name ~ '^[A-Za-z_][A-Za-z0-9_.-]{0,31}$')
$$;

-- Why a game cannot be one the game wrote; null when it can.
drop function if exists ombrelux_spiel_fehler(text, bigint, bigint, integer, integer, text, boolean, integer[],
                                              text[], integer[], integer[], integer[], text[], integer[], integer[],
                                              boolean[]);
create or replace function ombrelux_spiel_fehler(
    p_name text, p_started bigint, p_ended bigint, p_score integer, p_wrong integer, p_ending text,
    p_practice boolean, p_lhs integer[], p_op text[], p_rhs integer[], p_result integer[],
    p_range integer[], p_outcome text[], p_ms integer[], p_own_ms integer[], p_shared boolean[],
    p_punkte integer[])
returns text
language plpgsql immutable
set search_path = pg_catalog, public, pg_temp
as $$
declare
    n integer := coalesce(array_length(p_lhs, 1), 0);
    answered integer;
    bad integer;
    earned bigint;
    own_min integer := ombrelux_grenze('eigene_zeit_ms');
    points_min integer := ombrelux_grenze('punkte_min');
    points_max integer := ombrelux_grenze('punkte_max');
    points_step integer := ombrelux_grenze('punkte_schritt');
begin
    if not ombrelux_name_ok(p_name) then
        return 'Name, wie Ombrelux ihn nicht speichert';
    end if;
    if p_started is null or p_ended is null or p_started < 946684800 or p_ended < p_started then
        return 'Zeiten';
    end if;
    if p_ending is null or p_ending not in ('gameover', 'f2', 'escape', 'quit') then
        return 'Spielende';
    end if;
    if p_wrong is null or p_wrong < 0 or p_wrong > 1000000 or p_practice is null then
        return 'Spielangaben';
    end if;
    if n = 0 and p_wrong = 0 then
        return 'leeres Spiel';
    end if;
    if n > ombrelux_grenze('aufgaben_pro_spiel') then
        return 'zu viele Aufgaben';
    end if;
    -- No more apples than the game lets fall in the game's time.
    if n > ombrelux_aepfel_hoechstens(p_ended - p_started, p_practice) then
        return 'mehr Äpfel, als in der Spielzeit fallen';
    end if;
    if p_punkte is null or coalesce(array_length(p_punkte, 1), 0) <> n then
        return 'Punkte der Äpfel';
    end if;
    if coalesce(array_length(p_op, 1), 0) <> n or coalesce(array_length(p_rhs, 1), 0) <> n
       or coalesce(array_length(p_result, 1), 0) <> n or coalesce(array_length(p_range, 1), 0) <> n
       or coalesce(array_length(p_outcome, 1), 0) <> n or coalesce(array_length(p_ms, 1), 0) <> n
       or coalesce(array_length(p_own_ms, 1), 0) <> n or coalesce(array_length(p_shared, 1), 0) <> n then
        return 'Aufgabenlisten verschieden lang';
    end if;
    -- Every task one the game can show, every time one it can measure.
    select count(*) filter (where not coalesce((
               z in (10, 20, 99) and o in ('x', ':') and k in ('answered', 'horse', 'fell') and s is not null
               and l is not null and r is not null and e is not null
               and case when o = 'x' then l between 1 and z and r between 1 and z and e = l * r
                        else e between 1 and z and r between 1 and z and l = r * e end
               and (m is null or (k = 'answered' and m between 0 and 86399999))
               and (om is null or (k = 'answered' and om between own_min and 86399999))
               and case when k = 'answered'
                        then p between points_min and points_max and p % points_step = 0
                        else p = 0 end), false)),
           count(*) filter (where k = 'answered'),
           coalesce(sum(p), 0)
      into bad, answered, earned
      from unnest(p_lhs, p_op, p_rhs, p_result, p_range, p_outcome, p_ms, p_own_ms, p_shared, p_punkte)
           as t (l, o, r, e, z, k, m, om, s, p);
    if bad > 0 then
        return 'Aufgabe, Zeit oder Punkte, die Ombrelux nicht schreibt';
    end if;
    -- The game's points are those of its struck apples.
    if p_score is null or p_score <> earned then
        return 'Punkte, die nicht die der getroffenen Äpfel sind';
    end if;
    return null;
end
$$;

-- The children of a class page (only name when it is not empty): every
-- child with a game the class keeps, each up to its history's bound. What
-- one login brings is bounded: of the children whose first game came
-- through that login, the first 'kinder_pro_quelle' to come; a flood from
-- a leaked login adds no more than that, and the children the machines
-- brought before it stay.
create or replace function ombrelux_seitenkinder(p_name text)
returns table (name text)
language sql stable
set search_path = pg_catalog, public, pg_temp
as $$
    select k.name
    from (select g.name,
                 row_number() over (partition by (array_agg(g.anmeldung order by g.id))[1]
                                    order by min(g.id)) as platz
          from games g
          where p_name = '' or g.name = p_name
          group by g.name) k
    where k.platz <= ombrelux_grenze('kinder_pro_quelle')
$$;

-- The newest games of the children named, while each child's apples stay
-- within its history's bound (a game is taken whole).
create or replace function ombrelux_verlaufsspiele(p_namen text[])
returns table (id bigint)
language sql stable
set search_path = pg_catalog, public, pg_temp
as $$
    select s.id
    from (select g.id, g.aufgaben,
                 sum(g.aufgaben) over (partition by g.name order by g.started desc, g.id desc) - g.aufgaben as davor
          from games g
          where g.name = any (p_namen)) s
    where s.davor < ombrelux_grenze('verlauf')
$$;

-- The retention period: games that ended before this time (Unix seconds,
-- this many months before now, counted in UTC) are no longer kept.
create or replace function ombrelux_aufbewahrung_grenze()
returns bigint
language sql stable
set search_path = pg_catalog, public, pg_temp
as $$
    select floor(extract(epoch from ((now() at time zone 'UTC')
                                     - make_interval(months => e.wert::integer)) at time zone 'UTC'))::bigint
    from einstellungen e where e.name = 'aufbewahrung_monate'
$$;

-- Ends the machines' sessions that could hold up a deletion, the retention
-- period or this script: one idle inside an open transaction (the class
-- service never leaves one open), or one whose statement runs far longer
-- than any call of the class service. Runs as the functions' owner, which
-- may signal them; the class services connect again by themselves.
create or replace function ombrelux_blockierer_beenden()
returns bigint
language sql volatile
set search_path = pg_catalog, public, pg_temp
as $$
    select count(*) filter (where pg_terminate_backend(a.pid))
    from pg_stat_activity a
    where a.datname = current_database() and a.pid <> pg_backend_pid()
      and pg_has_role(a.usesysid, 'ombrelux_dienst', 'member')
      and not (select r.rolsuper from pg_roles r where r.oid = a.usesysid)
      and ((a.state like 'idle in transaction%' and a.state_change < now() - interval '1 second')
           or (a.state = 'active' and a.query_start < now() - interval '20 seconds'))
$$;

-- Takes an advisory lock (p_schluessel) or the tables' lock for a
-- deletion, ending the machines' sessions that hold it up: a few tries,
-- each within the function's short lock_timeout.
create or replace function ombrelux_loeschsperre(p_schluessel bigint)
returns void
language plpgsql volatile
set search_path = pg_catalog, public, pg_temp
as $$
begin
    for attempt in 1..5 loop
        begin
            perform ombrelux_blockierer_beenden();
            if p_schluessel is null then
                lock table games, scores in share row exclusive mode;
            else
                perform pg_advisory_xact_lock(p_schluessel);
            end if;
            return;
        exception when lock_not_available then
            if attempt = 5 then
                raise;
            end if;
            perform pg_sleep(0.2);
        end;
    end loop;
end
$$;

-- Deletes what the retention period lets go: at most 'aufbewahrung' of the
-- oldest games that ended before its limit (their outcomes with them), the
-- score rows whose game ended before it (rows without a game: arrived
-- before it), and the deletion records made before it (a game played
-- before such a deletion is past the limit itself and refused for that).
-- fertig: nothing of it is left.
create or replace function ombrelux_aufbewahrung_ausfuehren()
returns table (spiele bigint, aufgaben bigint, punkte bigint, loeschvermerke bigint, fertig boolean)
language plpgsql
set search_path = pg_catalog, public, pg_temp
as $$
#variable_conflict use_column
declare
    grenze bigint := ombrelux_aufbewahrung_grenze();
    games_gone bigint;
    outcomes_gone bigint;
    scores_gone bigint;
    records_gone bigint;
begin
    perform ombrelux_blockierer_beenden();
    with weg as (
        delete from games g
        where g.id in (select h.id from games h where h.ended < grenze
                       order by h.ended, h.id limit ombrelux_grenze('aufbewahrung'))
        returning g.aufgaben)
    select count(*), coalesce(sum(w.aufgaben), 0) into games_gone, outcomes_gone from weg w;
    delete from scores s where coalesce(s.spiel_ende, floor(extract(epoch from s.received))::bigint) < grenze;
    get diagnostics scores_gone = row_count;
    delete from loeschungen l where l.geloescht < to_timestamp(grenze);
    get diagnostics records_gone = row_count;
    return query select games_gone, outcomes_gone, scores_gone, records_gone,
                        not exists (select from games g where g.ended < grenze);
end
$$;

-- ------------------------------------------------ the machines' functions
-- Registers the machine, or checks that it is registered with this secret.
-- status: 'ok'; 'vergeben' (the id belongs to another secret: draw a new
-- id); 'grenze' (too many machines registered today or in all);
-- 'abgelehnt' (an id or secret of the wrong form). klasse: the class
-- database's identity; gemeinsam: whether the room shares one account, so
-- that typed names are the children. One login registers at most its
-- connections plus 'rechner_pro_anmeldung_tag' new machines a day.
drop function if exists ombrelux_anmelden(text, text);
create or replace function ombrelux_anmelden(p_rechner text, p_geheimnis text)
returns table (status text, klasse text, gemeinsam boolean)
language plpgsql security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '2s'
as $$
#variable_conflict use_column
declare
    class_id text := (select id from klasse);
    shared boolean := coalesce((select e.wert = 'ja' from einstellungen e where e.name = 'gemeinsames_konto'),
                               false);
begin
    if p_rechner is null or p_rechner !~ '^[0-9a-f]{32}$' or p_geheimnis is null
       or p_geheimnis !~ '^[0-9a-f]{64}$' then
        return query select 'abgelehnt'::text, class_id, shared;
        return;
    end if;
    if exists (select from rechner r where r.id = p_rechner) then
        return query select case when ombrelux_rechner_ok(p_rechner, p_geheimnis) then 'ok' else 'vergeben' end,
                            class_id, shared;
        return;
    end if;
    if (select count(*) from rechner r where r.angemeldet >= current_date) >= ombrelux_grenze('rechner_pro_tag')
       or (select count(*) from rechner) >= ombrelux_grenze('rechner')
       or (select count(*) from rechner r where r.anmeldung = session_user and r.angemeldet >= current_date)
          >= greatest((select r.rolconnlimit from pg_roles r where r.rolname = session_user), 0)
             + ombrelux_grenze('rechner_pro_anmeldung_tag') then
        return query select 'grenze'::text, class_id, shared;
        return;
    end if;
    insert into rechner (id, geheimnis, anmeldung)
    values (p_rechner, sha256(convert_to(p_geheimnis, 'UTF8')), session_user)
    on conflict (id) do nothing;
    return query select case when ombrelux_rechner_ok(p_rechner, p_geheimnis) then 'ok' else 'vergeben' end,
                        class_id, shared;
end
$$;

-- One game with its outcomes, in one transaction. p_loeschstand is the
-- number of the last deletion the machine has applied to its score file.
-- status:
--   'neu'         stored, under schluessel
--   'vorhanden'   the server has this game already
--   'abgelehnt'   no game Ombrelux can have written (grund says why)
--   'geloescht'   the child's record was deleted after this game was played
--   'loeschungen' a deletion of this name the machine has not applied yet
--   'grenze'      a daily cap is reached: again tomorrow; grund 'kind' for
--                 the child's own (only this child's games wait), else the
--                 machine's or the login's
--   'zukunft'     it ends in the future of the server's clock: again later
--   'rechner'     unknown machine or wrong secret: register again
-- p_punkte: each apple's points. p_getippt and p_vollname: the typed name
-- and the account's full name, where p_name is the child's account. A game
-- that ended in game over brings its score row with it: the class's best
-- three hold only games the server took.
drop function if exists ombrelux_spiel_senden(text, text, bigint, bigint, text, bigint, bigint, integer, integer,
                                              text, boolean, integer[], text[], integer[], integer[], integer[],
                                              text[], integer[], integer[], boolean[]);
create or replace function ombrelux_spiel_senden(
    p_rechner text, p_geheimnis text, p_loeschstand bigint, p_lokal bigint,
    p_name text, p_started bigint, p_ended bigint, p_score integer, p_wrong integer, p_ending text,
    p_practice boolean, p_lhs integer[], p_op text[], p_rhs integer[], p_result integer[],
    p_range integer[], p_outcome text[], p_ms integer[], p_own_ms integer[], p_shared boolean[],
    p_punkte integer[] default null, p_getippt text default null, p_vollname text default null)
returns table (status text, schluessel text, grund text)
language plpgsql security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '2s'
as $$
#variable_conflict use_column
declare
    problem text;
    key text;
    n integer := coalesce(array_length(p_lhs, 1), 0);
    game_id bigint;
    counted boolean;
    typed text := p_getippt;
    full_name text := p_vollname;
begin
    if not ombrelux_rechner_ok(p_rechner, p_geheimnis) then
        return query select 'rechner'::text, null::text, null::text;
        return;
    end if;
    problem := ombrelux_spiel_fehler(p_name, p_started, p_ended, p_score, p_wrong, p_ending, p_practice,
                                     p_lhs, p_op, p_rhs, p_result, p_range, p_outcome, p_ms, p_own_ms, p_shared,
                                     p_punkte);
    if problem is null and typed is not null and typed !~ '^[A-Za-z0-9 ]{1,14}$' then
        problem := 'getippter Name';
    end if;
    -- The full name only goes to the teacher's page: one line, bounded.
    full_name := left(regexp_replace(coalesce(full_name, ''), '[[:cntrl:]]', '', 'g'), 120);
    if problem is not null then
        return query select 'abgelehnt'::text, null::text, problem;
        return;
    end if;
    key := ombrelux_schluessel(ombrelux_spiel_text(p_name, p_started, p_ended, p_score, p_wrong, p_ending,
                                                   p_practice, p_lhs, p_op, p_rhs, p_result, p_range, p_outcome,
                                                   p_ms, p_own_ms, p_shared));
    if p_ended > extract(epoch from now()) + ombrelux_grenze('zukunft') then
        return query select 'zukunft'::text, key, null::text;
        return;
    end if;
    -- A deletion of this name waits for the game, or the game for it.
    perform pg_advisory_xact_lock_shared(hashtextextended('ombrelux:' || p_name, 0));
    if exists (select from games g where g.schluessel = key) then
        return query select 'vorhanden'::text, key, null::text;
        return;
    end if;
    -- Past the retention period: deleted here, and never kept again.
    if p_ended < ombrelux_aufbewahrung_grenze() then
        return query select 'geloescht'::text, key, null::text;
        return;
    end if;
    if exists (select from loeschungen l
               where l.name in (p_name, '') and l.geloescht > to_timestamp(p_started)) then
        return query select 'geloescht'::text, key, null::text;
        return;
    end if;
    if exists (select from loeschungen l where l.name in (p_name, '') and l.nr > coalesce(p_loeschstand, 0)) then
        return query select 'loeschungen'::text, key, null::text;
        return;
    end if;
    -- A machine's session idle inside an open transaction can hold the rows
    -- counted below (a leaked login can keep one open for ever): when a
    -- lock wait runs out, such sessions are ended and the game tried once
    -- more.
    for attempt in 1..2 loop
        begin
            -- Counted against the child's day first: whoever fills it fills only
            -- their own.
            insert into kontomenge as t (name, tag, spiele, aufgaben) values (p_name, current_date, 1, n)
            on conflict (name, tag) do update set spiele = t.spiele + 1, aufgaben = t.aufgaben + n
                where t.spiele + 1 <= ombrelux_grenze('spiele_pro_kind_tag')
                  and t.aufgaben + n <= ombrelux_grenze('aufgaben_pro_kind_tag')
            returning true into counted;
            if counted is null then
                return query select 'grenze'::text, key, 'kind'::text;
                return;
            end if;
            -- A child the class has not seen yet counts against the login's new
            -- children of the day.
            if not exists (select from games g where g.name = p_name) then
                counted := null;
                insert into neue_namen as t (anmeldung, tag, anzahl) values (session_user, current_date, 1)
                on conflict (anmeldung, tag) do update set anzahl = t.anzahl + 1
                    where t.anzahl + 1 <= ombrelux_grenze('neue_kinder_pro_tag')
                returning true into counted;
                if counted is null then
                    raise exception using errcode = 'P0001', message = 'ombrelux: neue Kinder';
                end if;
            end if;
            -- Then against the machine's day.
            counted := null;
            insert into tagesmenge as t (rechner, tag, spiele, aufgaben) values (p_rechner, current_date, 1, n)
            on conflict (rechner, tag) do update set spiele = t.spiele + 1, aufgaben = t.aufgaben + n
                where t.spiele + 1 <= ombrelux_grenze('spiele_pro_tag')
                  and t.aufgaben + n <= ombrelux_grenze('aufgaben_pro_tag')
            returning true into counted;
            if counted is null then
                raise exception using errcode = 'P0001', message = 'ombrelux: Rechner';
            end if;
            insert into games as g (machine, local_game, name, started, ended, score, wrong_answers, ending, practice,
                                    schluessel, aufgaben, anmeldung, getippt, vollname)
            values (p_rechner, p_lokal, p_name, p_started, p_ended, p_score, p_wrong, p_ending, p_practice, key, n,
                    session_user, typed, nullif(full_name, ''))
            on conflict (schluessel) do nothing
            returning g.id into game_id;
            if game_id is null then
                raise exception using errcode = 'P0001', message = 'ombrelux: vorhanden';
            end if;
            insert into outcomes (game, position, lhs, op, rhs, result, number_range, outcome, seconds, own_seconds,
                                  shared_answer, punkte)
            select game_id, i, l, o, r, e, z, k, m / 1000.0, om / 1000.0, s, p
            from unnest(p_lhs, p_op, p_rhs, p_result, p_range, p_outcome, p_ms, p_own_ms, p_shared, p_punkte)
                 with ordinality as t (l, o, r, e, z, k, m, om, s, p, i);
            -- The score row of a game over is the game's own.
            if p_ending = 'gameover' then
                insert into scores (machine, local_score, name, score, schluessel, anmeldung, spiel_ende, getippt)
                values (p_rechner, p_lokal, p_name, p_score, key, session_user, p_ended, typed)
                on conflict do nothing;
            end if;
            exit;
        exception when lock_not_available then
            if attempt = 2 then
                raise;
            end if;
            perform ombrelux_blockierer_beenden();
        end;
    end loop;
    return query select 'neu'::text, key, null::text;
exception when raise_exception then
    -- What a cap counted before it is taken back with the rest.
    return query select case when sqlerrm = 'ombrelux: vorhanden' then 'vorhanden' else 'grenze' end::text, key,
                        case sqlerrm when 'ombrelux: neue Kinder' then 'neue Kinder'
                                     when 'ombrelux: Rechner' then 'rechner' else null end::text;
end
$$;

-- One row of a machine's scores table, as class services of the versions
-- before sent them. A score row stands only with the game it came with:
-- the server takes none on its own ('abgelehnt'), since the game's score
-- row arrives with the game (ombrelux_spiel_senden). For a row whose game
-- the server has, the answer is 'vorhanden'.
drop function if exists ombrelux_punkte_senden(text, text, bigint, bigint, text, integer);
drop function if exists ombrelux_punkte_senden(text, text, bigint, bigint, text, integer, text);
create or replace function ombrelux_punkte_senden(
    p_rechner text, p_geheimnis text, p_loeschstand bigint, p_lokal bigint, p_name text, p_score integer,
    p_spiel text, p_spiel_ende bigint default null)
returns table (status text, schluessel text, grund text)
language plpgsql security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '2s'
as $$
#variable_conflict use_column
begin
    if not ombrelux_rechner_ok(p_rechner, p_geheimnis) then
        return query select 'rechner'::text, null::text, null::text;
        return;
    end if;
    if p_spiel is not null and exists (select from games g
                                       where g.schluessel = p_spiel and g.name = p_name and g.score = p_score
                                         and g.ending = 'gameover') then
        return query select 'vorhanden'::text, p_spiel, null::text;
        return;
    end if;
    return query select 'abgelehnt'::text, null::text, 'Punkte ohne ein angenommenes Spiel'::text;
end
$$;

-- Which of these keys (of games or scores) the server has. At most
-- 'schluessel' keys at once.
create or replace function ombrelux_abgleich(p_rechner text, p_geheimnis text, p_schluessel text[])
returns table (schluessel text)
language plpgsql security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '2s'
as $$
#variable_conflict use_column
begin
    perform ombrelux_rechner_pruefen(p_rechner, p_geheimnis);
    return query select v.schluessel from ombrelux_vorhanden(p_schluessel) v;
end
$$;

-- The class's best three, best first.
create or replace function ombrelux_bestenliste(p_rechner text, p_geheimnis text)
returns table (name text, score integer)
language plpgsql security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '2s'
as $$
#variable_conflict use_column
begin
    perform ombrelux_rechner_pruefen(p_rechner, p_geheimnis);
    return query select coalesce(s.getippt, s.name), s.score from scores s order by s.score desc, s.id limit 3;
end
$$;

-- One child's history for practice mode: the newest games while their
-- apples stay within 'verlauf', oldest first, each game with its key.
create or replace function ombrelux_verlauf(p_rechner text, p_geheimnis text, p_name text)
returns table (schluessel text, started bigint, practice boolean, lhs integer, op text, rhs integer,
               result integer, number_range integer, outcome text, seconds real, own_seconds real,
               shared_answer boolean)
language plpgsql security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '2s'
as $$
#variable_conflict use_column
begin
    perform ombrelux_rechner_pruefen(p_rechner, p_geheimnis);
    return query
        select g.schluessel, g.started, g.practice, o.lhs, o.op, o.rhs, o.result, o.number_range, o.outcome,
               o.seconds, o.own_seconds, o.shared_answer
        from games g join outcomes o on o.game = g.id
        where g.id in (select v.id from ombrelux_verlaufsspiele(array[p_name]) v)
        order by g.started, g.id, o.position;
end
$$;

-- The deletions after number p_seit, oldest first, at most 'loeschungen':
-- the name ('' for the whole class) and when (Unix seconds).
create or replace function ombrelux_loeschungen(p_rechner text, p_geheimnis text, p_seit bigint)
returns table (nr bigint, name text, geloescht bigint)
language plpgsql security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '2s'
as $$
#variable_conflict use_column
begin
    perform ombrelux_rechner_pruefen(p_rechner, p_geheimnis);
    return query
        select l.nr, l.name, floor(extract(epoch from l.geloescht))::bigint
        from loeschungen l where l.nr > coalesce(p_seit, 0)
        order by l.nr limit ombrelux_grenze('loeschungen');
end
$$;

-- Lets the retention period run (see ombrelux_aufbewahrung_ausfuehren):
-- the class services call it once a day, so that the class database keeps
-- nothing longer than its setting says, whoever else looks after it.
create or replace function ombrelux_aufbewahren(p_rechner text, p_geheimnis text)
returns table (spiele bigint, aufgaben bigint, punkte bigint, loeschvermerke bigint, fertig boolean)
language plpgsql security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '2s'
as $$
#variable_conflict use_column
begin
    perform ombrelux_rechner_pruefen(p_rechner, p_geheimnis);
    return query select * from ombrelux_aufbewahrung_ausfuehren();
end
$$;

-- ---------------------------------------------------- teachers' functions
-- The outcomes of the class page (or of one child), ordered by name, game
-- start, game and position, each with its game's key.
create or replace function ombrelux_klasse_verlauf(p_name text)
returns table (name text, schluessel text, started bigint, practice boolean, lhs integer, op text, rhs integer,
               result integer, number_range integer, outcome text, seconds real, own_seconds real,
               shared_answer boolean)
language sql stable security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '5s'
as $$
    select g.name, g.schluessel, g.started, g.practice, o.lhs, o.op, o.rhs, o.result, o.number_range, o.outcome,
           o.seconds, o.own_seconds, o.shared_answer
    from games g join outcomes o on o.game = g.id
    where g.id in (select v.id from ombrelux_verlaufsspiele(
                       array(select k.name from ombrelux_seitenkinder(coalesce(p_name, '')) k)) v)
    order by lower(g.name), g.name, g.started, g.id, o.position
$$;

-- Whether the class counts typed names as its children (a room with one
-- shared account) rather than accounts, for the teacher's report.
create or replace function ombrelux_klasse_gemeinsam()
returns boolean
language sql stable security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '5s'
as $$
    select coalesce((select e.wert = 'ja' from einstellungen e where e.name = 'gemeinsames_konto'), false)
$$;

-- Each child of the class page with its account's full name and the names
-- it typed (newest first, at most 5), for the teacher's page.
create or replace function ombrelux_klasse_namen(p_name text)
returns table (name text, vollname text, getippt text)
language sql stable security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '5s'
as $$
    select g.name, (array_agg(g.vollname order by g.id desc) filter (where g.vollname is not null))[1],
           array_to_string((array(select distinct t.getippt from games t
                                  where t.name = g.name and t.getippt is not null
                                  order by t.getippt limit 5)), ', ')
    from games g
    where g.name in (select k.name from ombrelux_seitenkinder(coalesce(p_name, '')) k)
    group by g.name
    order by lower(g.name), g.name
$$;

-- How many children the class has in all (only name's when not empty), so
-- that the page can say how many it leaves out.
create or replace function ombrelux_klasse_kinder(p_name text)
returns bigint
language sql stable security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '5s'
as $$
    select count(distinct g.name) from games g where coalesce(p_name, '') = '' or g.name = p_name
$$;

-- The best p_plaetze scores (at most 10) of each child of the class page,
-- best first.
create or replace function ombrelux_klasse_bestwerte(p_name text, p_plaetze integer)
returns table (name text, score integer)
language sql stable security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '5s'
as $$
    select b.name, b.score
    from (select s.name, s.score, row_number() over (partition by s.name order by s.score desc, s.id) as platz
          from scores s
          where s.name in (select k.name from ombrelux_seitenkinder(coalesce(p_name, '')) k)) b
    where b.platz <= least(greatest(coalesce(p_plaetze, 0), 0), 10)
    order by lower(b.name), b.name, b.platz
$$;

-- Which of these keys the server has (the teacher's report merges this
-- machine's games the server does not have yet). At most 'schluessel'.
create or replace function ombrelux_klasse_hat(p_schluessel text[])
returns table (schluessel text)
language plpgsql stable security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '5s'
as $$
#variable_conflict use_column
begin
    return query select v.schluessel from ombrelux_vorhanden(p_schluessel) v;
end
$$;

-- Where a child's games came from: each game's start, score, the machine
-- and login that sent it and when it arrived, newest first, at most 1000.
create or replace function ombrelux_kind_herkunft(p_name text)
returns table (started bigint, score integer, ending text, rechner text, anmeldung name, eingegangen timestamptz)
language sql stable security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '5s'
as $$
    select g.started, g.score, g.ending, g.machine, g.anmeldung, g.received
    from games g where g.name = p_name
    order by g.received desc, g.id desc limit 1000
$$;

-- Deletes a child's whole class record (games, outcomes, scores) and
-- records the deletion: games of that name played before it that arrive
-- later are refused, and every machine's class service removes the child
-- from its score file. Safe while games arrive; running it again is
-- harmless. Returns how many games and scores went, and the games' apples.
do $$
begin
    -- The version before returned no count of apples.
    if exists (select from pg_proc p join pg_namespace n on n.oid = p.pronamespace
               where n.nspname = 'public' and p.proname = 'ombrelux_kind_loeschen'
                 and not ('aufgaben' = any (coalesce(p.proargnames, '{}')))) then
        drop function ombrelux_kind_loeschen(text);
    end if;
end
$$;
create or replace function ombrelux_kind_loeschen(p_name text)
returns table (spiele bigint, punkte bigint, aufgaben bigint)
language plpgsql security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '2s'
as $$
#variable_conflict use_column
declare
    games_gone bigint;
    scores_gone bigint;
    outcomes_gone bigint;
begin
    if not ombrelux_name_ok(p_name) then
        raise exception 'ombrelux: "%" ist kein Name, wie Ombrelux ihn speichert (Buchstaben, Ziffern, Leerzeichen, höchstens 14), und kein Konto', p_name
            using errcode = '22023';
    end if;
    perform ombrelux_loeschsperre(hashtextextended('ombrelux:' || p_name, 0));
    insert into loeschungen as l (name) values (p_name)
    on conflict (name) do update set nr = nextval(pg_get_serial_sequence('loeschungen', 'nr')),
                                     geloescht = now(), von = session_user;
    with weg as (delete from games g where g.name = p_name returning g.aufgaben)
    select count(*), coalesce(sum(w.aufgaben), 0) into games_gone, outcomes_gone from weg w;
    delete from scores s where s.name = p_name;
    get diagnostics scores_gone = row_count;
    return query select games_gone, scores_gone, outcomes_gone;
end
$$;

-- Deletes the whole class record: every child as ombrelux_kind_loeschen
-- deletes one, then whatever is left; the class database stays usable (the
-- machines stay registered). Every machine's class service clears its
-- caches and removes these children from its score file.
create or replace function ombrelux_klasse_loeschen()
returns table (kinder bigint, spiele bigint, punkte bigint)
language plpgsql security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '2s'
as $$
#variable_conflict use_column
declare
    children bigint;
    games_gone bigint;
    scores_gone bigint;
begin
    -- No game arrives while the class is emptied.
    perform ombrelux_loeschsperre(null);
    insert into loeschungen as l (name)
    select n.name from (select g.name from games g union select s.name from scores s) n
    where ombrelux_name_ok(n.name)
    on conflict (name) do update set nr = nextval(pg_get_serial_sequence('loeschungen', 'nr')),
                                     geloescht = now(), von = session_user;
    get diagnostics children = row_count;
    insert into loeschungen as l (name) values ('')
    on conflict (name) do update set nr = nextval(pg_get_serial_sequence('loeschungen', 'nr')),
                                     geloescht = now(), von = session_user;
    delete from games;
    get diagnostics games_gone = row_count;
    delete from scores;
    get diagnostics scores_gone = row_count;
    delete from tagesmenge;
    delete from kontomenge;
    delete from neue_namen;
    return query select children, games_gone, scores_gone;
end
$$;

-- What the class record holds of a child, counted: games, their apples,
-- score rows, and when the child was deleted (null: never; the record of a
-- deletion holds the name until the retention period lets it go).
create or replace function ombrelux_kind_umfang(p_name text)
returns table (spiele bigint, aufgaben bigint, punkte bigint, geloescht timestamptz, geloescht_von name)
language sql stable security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '5s'
as $$
    select (select count(*) from games g where g.name = p_name),
           (select coalesce(sum(g.aufgaben), 0) from games g where g.name = p_name),
           (select count(*) from scores s where s.name = p_name),
           (select l.geloescht from loeschungen l where l.name = p_name),
           (select l.von from loeschungen l where l.name = p_name)
$$;

-- A child's access copy, a page at a time: every game, every apple and
-- every score row stored under the name, with the machine and login that
-- sent it and when it arrived; oldest first, at most 'auskunft' rows from
-- the row after p_nach (nr) on.
create or replace function ombrelux_auskunft_spiele(p_name text, p_nach bigint)
returns table (nr bigint, schluessel text, started bigint, ended bigint, score integer, wrong_answers integer,
               ending text, practice boolean, rechner text, anmeldung name, eingegangen timestamptz)
language sql stable security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '5s'
as $$
    select g.id, g.schluessel, g.started, g.ended, g.score, g.wrong_answers, g.ending, g.practice, g.machine,
           g.anmeldung, g.received
    from games g where g.name = p_name and g.id > coalesce(p_nach, 0)
    order by g.id limit ombrelux_grenze('auskunft')
$$;

create or replace function ombrelux_auskunft_aufgaben(p_name text, p_nach bigint)
returns table (nr bigint, schluessel text, stelle integer, lhs integer, op text, rhs integer, result integer,
               number_range integer, outcome text, seconds real, own_seconds real, shared_answer boolean)
language sql stable security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '5s'
as $$
    select o.id, g.schluessel, o.position, o.lhs, o.op, o.rhs, o.result, o.number_range, o.outcome, o.seconds,
           o.own_seconds, o.shared_answer
    from outcomes o join games g on g.id = o.game
    where g.name = p_name and o.id > coalesce(p_nach, 0)
    order by o.id limit ombrelux_grenze('auskunft')
$$;

create or replace function ombrelux_auskunft_punkte(p_name text, p_nach bigint)
returns table (nr bigint, schluessel text, score integer, spiel_ende bigint, rechner text, anmeldung name,
               eingegangen timestamptz)
language sql stable security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '5s'
as $$
    select s.id, s.schluessel, s.score, s.spiel_ende, s.machine, s.anmeldung, s.received
    from scores s where s.name = p_name and s.id > coalesce(p_nach, 0)
    order by s.id limit ombrelux_grenze('auskunft')
$$;

-- The retention period in months, as the class database is set.
create or replace function ombrelux_aufbewahrung_monate()
returns integer
language sql stable security definer
set search_path = pg_catalog, public, pg_temp
as $$
    select e.wert::integer from einstellungen e where e.name = 'aufbewahrung_monate'
$$;

-- Lets the retention period run now (as the class services do once a day).
create or replace function ombrelux_aufbewahrung()
returns table (spiele bigint, aufgaben bigint, punkte bigint, loeschvermerke bigint, fertig boolean)
language plpgsql security definer
set search_path = pg_catalog, public, pg_temp
set lock_timeout = '10s'
as $$
#variable_conflict use_column
begin
    return query select * from ombrelux_aufbewahrung_ausfuehren();
end
$$;

-- ------------------------------------------------------------- the admin's
-- Sets the retention period: months after a game (1 to 120; 18 unless set).
create or replace function ombrelux_aufbewahrung_setzen(p_monate integer)
returns text
language plpgsql
set search_path = pg_catalog, public, pg_temp
as $$
begin
    if p_monate is null or p_monate < 1 or p_monate > 120 then
        raise exception 'ombrelux: 1 bis 120 Monate, nicht %', p_monate using errcode = '22023';
    end if;
    update einstellungen set wert = p_monate::text where name = 'aufbewahrung_monate';
    return format('Aufbewahrung: %s Monate nach dem Spiel', p_monate);
end
$$;

-- Says whether the class's room shares one account for every child (ja:
-- typed names are the children, as in the versions before) or each child
-- logs in with an account of its own (nein, the default: the account is
-- the child, the typed name only its name in the best three).
create or replace function ombrelux_gemeinsames_konto(p_ja boolean)
returns text
language plpgsql
set search_path = pg_catalog, public, pg_temp
as $$
begin
    if p_ja is null then
        raise exception 'ombrelux: true oder false' using errcode = '22023';
    end if;
    update einstellungen set wert = case when p_ja then 'ja' else 'nein' end where name = 'gemeinsames_konto';
    return case when p_ja then 'Ein Konto für den ganzen Raum: die getippten Namen sind die Kinder'
                else 'Jedes Kind mit eigenem Konto: das Konto ist das Kind' end;
end
$$;

-- The limits of one login role: no rights beyond its group, short
-- statements, no lock held for long, no transaction left open, and a limit
-- on its connections when it has none yet.
create or replace function ombrelux_grenzen_setzen(p_rolle name)
returns void
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
begin
    execute format('alter role %I inherit nocreatedb nocreaterole', p_rolle);
    if (select r.rolconnlimit from pg_roles r where r.rolname = p_rolle) < 0 then
        execute format('alter role %I connection limit 2', p_rolle);
    end if;
    execute format('alter role %I set statement_timeout = %L', p_rolle, '15s');
    execute format('alter role %I set lock_timeout = %L', p_rolle, '3s');
    execute format('alter role %I set idle_in_transaction_session_timeout = %L', p_rolle, '30s');
    -- Temporary files of one statement; only a superuser may raise it.
    execute format('alter role %I set temp_file_limit = %L', p_rolle, '256MB');
    execute format('alter role %I set default_transaction_read_only = off', p_rolle);
end
$$;

-- Makes (or brings up to date) the login role p_rolle for the machines'
-- class service (p_art 'dienst') or a teacher ('lehrer') of this class:
-- member of the group, its limits, at most p_verbindungen connections at
-- once (2 for one machine or one teacher; one more than the machines for a
-- login shared by a whole room), and the right to connect to this database
-- only. The password is set apart from it with \password, so that it never
-- stands in a statement or a log.
create or replace function ombrelux_zugang(p_rolle name, p_art text, p_verbindungen integer default 2)
returns text
language plpgsql
set search_path = pg_catalog, public, pg_temp
as $$
begin
    if p_art is null or p_art not in ('dienst', 'lehrer') then
        raise exception 'ombrelux: die Art ist dienst oder lehrer, nicht %', p_art using errcode = '22023';
    end if;
    if p_verbindungen is null or p_verbindungen < 1 or p_verbindungen > 200 then
        raise exception 'ombrelux: 1 bis 200 Verbindungen, nicht %', p_verbindungen using errcode = '22023';
    end if;
    if p_rolle is null or p_rolle like 'pg\_%' or p_rolle like 'ombrelux\_%' then
        raise exception 'ombrelux: % kann kein Zugang sein', p_rolle using errcode = '22023';
    end if;
    if exists (select from pg_roles r where r.rolname = p_rolle and (r.rolsuper or r.rolcreaterole
                                                                     or r.rolcreatedb or r.rolbypassrls
                                                                     or r.rolreplication)) then
        raise exception 'ombrelux: % hat Rechte eines Verwalters und wird kein Zugang', p_rolle
            using errcode = '22023';
    end if;
    if not exists (select from pg_roles r where r.rolname = p_rolle) then
        execute format('create role %I login', p_rolle);
    end if;
    if not pg_has_role(p_rolle, 'ombrelux_' || p_art, 'member') then
        execute format('grant %I to %I', 'ombrelux_' || p_art, p_rolle);
    end if;
    execute format('alter role %I login connection limit %s', p_rolle, p_verbindungen);
    perform ombrelux_grenzen_setzen(p_rolle);
    execute format('grant connect on database %I to %I', current_database(), p_rolle);
    return format('Zugang %s für %s eingerichtet; das Passwort setzt \password %s', p_rolle,
                  case p_art when 'dienst' then 'den Klassendienst' else 'eine Lehrkraft' end, p_rolle);
end
$$;

-- Every login of the two groups gets its limits again (an older login, or
-- one changed by hand).
do $$
declare
    member name;
begin
    for member in
        select r.rolname from pg_roles r
        join pg_auth_members m on m.member = r.oid
        join pg_roles g on g.oid = m.roleid
        where g.rolname in ('ombrelux_dienst', 'ombrelux_lehrer') and r.rolcanlogin and not r.rolsuper
    loop
        perform ombrelux_grenzen_setzen(member);
    end loop;
end
$$;

-- ------------------------------------------------------------- privileges
revoke all on klasse, rechner, tagesmenge, kontomenge, neue_namen, loeschungen, einstellungen, games, outcomes,
    scores from public;
revoke all on sequence loeschungen_nr_seq, games_id_seq, outcomes_id_seq, scores_id_seq from public;
do $$
declare
    grp text;
begin
    foreach grp in array array['ombrelux_dienst', 'ombrelux_lehrer'] loop
        execute format('revoke all on klasse, rechner, tagesmenge, kontomenge, neue_namen, loeschungen, einstellungen,'
                       ' games, outcomes, scores from %I', grp);
        execute format('revoke all on sequence loeschungen_nr_seq, games_id_seq, outcomes_id_seq, scores_id_seq'
                       ' from %I', grp);
    end loop;
    -- The first version's players' role may no longer read or add anything.
    if exists (select from pg_roles where rolname = 'ombrelux_spieler') then
        revoke all on klasse, rechner, tagesmenge, loeschungen, games, outcomes, scores from ombrelux_spieler;
        revoke all on sequence loeschungen_nr_seq, games_id_seq, outcomes_id_seq, scores_id_seq
            from ombrelux_spieler;
        revoke usage on schema public from ombrelux_spieler;
    end if;
end
$$;
grant usage on schema public to ombrelux_dienst, ombrelux_lehrer;

-- Every function of this script only for whom it is meant.
do $$
declare
    f regprocedure;
begin
    for f in
        select p.oid::regprocedure from pg_proc p join pg_namespace n on n.oid = p.pronamespace
        where n.nspname = 'public' and p.proname like 'ombrelux\_%'
    loop
        execute format('revoke all on function %s from public, ombrelux_dienst, ombrelux_lehrer', f);
    end loop;
end
$$;
grant execute on function
    ombrelux_anmelden(text, text),
    ombrelux_spiel_senden(text, text, bigint, bigint, text, bigint, bigint, integer, integer, text, boolean,
                          integer[], text[], integer[], integer[], integer[], text[], integer[], integer[], boolean[],
                          integer[], text, text),
    ombrelux_punkte_senden(text, text, bigint, bigint, text, integer, text, bigint),
    ombrelux_abgleich(text, text, text[]),
    ombrelux_bestenliste(text, text),
    ombrelux_verlauf(text, text, text),
    ombrelux_loeschungen(text, text, bigint),
    ombrelux_aufbewahren(text, text)
    to ombrelux_dienst;
grant execute on function
    ombrelux_klasse_verlauf(text),
    ombrelux_klasse_kinder(text),
    ombrelux_klasse_namen(text),
    ombrelux_klasse_gemeinsam(),
    ombrelux_klasse_bestwerte(text, integer),
    ombrelux_klasse_hat(text[]),
    ombrelux_kind_herkunft(text),
    ombrelux_kind_loeschen(text),
    ombrelux_klasse_loeschen(),
    ombrelux_kind_umfang(text),
    ombrelux_auskunft_spiele(text, bigint),
    ombrelux_auskunft_aufgaben(text, bigint),
    ombrelux_auskunft_punkte(text, bigint),
    ombrelux_aufbewahrung_monate(),
    ombrelux_aufbewahrung()
    to ombrelux_lehrer;

-- Every interface function waits for a lock only briefly, whatever the
-- session that calls it set (the helpers run inside them).
do $$
declare
    f regprocedure;
begin
    for f in
        select p.oid::regprocedure from pg_proc p join pg_namespace n on n.oid = p.pronamespace
        where n.nspname = 'public' and p.proname like 'ombrelux\_%' and p.prosecdef
          and not exists (select from unnest(coalesce(p.proconfig, '{}')) c where c like 'lock\_timeout=%')
    loop
        execute format('alter function %s set lock_timeout = %L', f, '5s');
    end loop;
end
$$;

-- Advisory locks are the server's own: a login that could take them could
-- fill the lock table of every database on the server. Large objects would
-- let a login fill the disk outside every cap.
do $$
declare
    f regprocedure;
begin
    for f in
        select p.oid::regprocedure from pg_proc p join pg_namespace n on n.oid = p.pronamespace
        where n.nspname = 'pg_catalog'
          and (p.proname like 'pg\_%advisory%' or p.proname in ('lo_create', 'lo_creat', 'lo_from_bytea',
                                                                  'lo_import', 'lo_put', 'lowrite'))
    loop
        execute format('revoke execute on function %s from public', f);
    end loop;
end
$$;
