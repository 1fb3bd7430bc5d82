// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom/ClassMessage.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "scores/ReadRecordedOutcomes.h"

namespace classmessage
{

namespace
{

// Turns the messages between game and class service into text and back, and carries them over a
// Unix stream socket. Exchange runs Connect, SendFrame and ReceiveFrame against one common
// deadline; the descriptor is non-blocking, so the frame loops try the call first and go to
// WaitFor when the kernel is not ready. For the text, Split cuts lines and fields, Whole and
// Seconds check numbers, and ReadOutcome judges one apple for ReadGame and ReadHistoryAnswer
// alike, in the ten-field order that OutcomeLine writes. Nothing is kept between calls. What a
// reader puts into its out parameters counts only when it returns true.
int MillisecondsLeft(Deadline deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Held between 0 and 60000 so that it fits poll's int timeout; WaitFor's loop takes up a
    // longer wait again. Parts of a millisecond are cut off, so 0.9 ms left already counts as a
    // deadline passed.
    return left.count() <= 0 ? 0 : left.count() > 60000 ? 60000 : static_cast<int>(left.count());
}

// Waits until fd can be written (or read); false when the deadline passed.
bool WaitFor(int fd, short events, Deadline deadline, std::string& why)
{
    // The time left is worked out anew each round, so neither a signal nor the 60-second cap moves
    // the deadline.
    for (;;)
    {
        const int ms = MillisecondsLeft(deadline);
        if (ms == 0)
        {
            why = "keine Antwort in der Frist";
            return false;
        }
        pollfd one{fd, events, 0};
        const int ready = poll(&one, 1, ms);
        // poll also reports POLLERR and POLLHUP unasked. They count as ready here, and the
        // caller's next socket call brings the error to light.
        if (ready > 0)
            return true;
        // A timeout (0) and an interrupting signal both go round again; the check for 0 ms above
        // is what ends the loop.
        if (ready < 0 && errno != EINTR)
        {
            why = std::strerror(errno);
            return false;
        }
    }
}

// Empty parts are kept: "a", two tabs and "b" give three parts, the middle one empty, so callers
// can insist on exact field counts. Even an empty text gives one empty part, which is why the
// readers may look at lines[0] unasked.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;)
    {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

// A whole decimal number in [low, high].
bool Whole(const std::string& text, long long low, long long high, long long& out)
{
    // strtoll makes 0 of an empty text and leaves end at its start, which would pass the check
    // below, so it is refused here. Twenty characters hold the longest long long, sign included.
    if (text.empty() || text.size() > 20)
        return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // end must have reached the end of the text, so "12a" fails; errno catches values too large
    // for long long. out is left alone on failure.
    if (errno != 0 || end != text.c_str() + text.size() || value < low || value > high)
        return false;
    out = value;
    return true;
}

// Seconds as thousandths: -1 for none, else 0 to under a day.
bool Seconds(const std::string& text, float& out)
{
    long long ms = 0;
    if (!Whole(text, -1, 86399999, ms))
        return false;
    // 2345 becomes 2.345 and -1 stays -1; the upper bound 86399999 is one thousandth short of a
    // day.
    out = ms < 0 ? -1.0f : static_cast<float>(ms) / 1000.0f;
    return true;
}

std::string Thousandths(float seconds)
{
    // Written as "not at least 0" so that NaN is caught as well as negative values.
    if (!(seconds >= 0.0f) || !std::isfinite(seconds) || seconds >= 86400.0f)
        return "-1";
    // Rounded, not cut: 2.3456 gives 2346. The largest float below 86400 is 86399.9921875, which
    // gives 86399992 and so stays within what Seconds accepts.
    return std::to_string(std::llround(static_cast<double>(seconds) * 1000.0));
}

// The ten fields stand in the order ReadOutcome expects. For an apple that was not answered both
// times go out as -1 and the points as 0, whatever the record holds, since ReadOutcome refuses
// anything else in a finished game.
std::string OutcomeLine(const TaskOutcome& task)
{
    std::ostringstream line;
    line << task.lhs << '\t' << task.op << '\t' << task.rhs << '\t' << task.result << '\t' << task.range << '\t'
         << OutcomeName(task.kind) << '\t' << Thousandths(task.kind == OUTCOME_ANSWERED ? task.seconds : -1.0f)
         << '\t' << Thousandths(task.kind == OUTCOME_ANSWERED ? task.ownSeconds : -1.0f) << '\t'
         << (task.sharedAnswer ? 1 : 0) << '\t' << (task.kind == OUTCOME_ANSWERED ? task.points : 0);
    return line.str();
}

// One apple from fields[first..first+9]: only what the game can have written.
// A finished game (game) brings each struck apple's points and own times a
// child can have; a history from the class server keeps games of the
// versions before, which had neither.
bool ReadOutcome(const std::vector<std::string>& fields, std::size_t first, TaskOutcome& task, bool game)
{
    // The apple must end the line: ten fields in a game (first 0), thirteen in a history (first
    // 3). This also makes every index below valid.
    if (fields.size() != first + 10)
        return false;
    long long lhs = 0, rhs = 0, result = 0, range = 0, shared = 0, points = 0;
    // These bounds make the casts to int below lossless, and the size check on the sign makes its
    // [0] valid. 99 * 99 = 9801 is the largest product of two factors up to 99.
    if (!Whole(fields[first], 1, 99 * 99, lhs) || fields[first + 1].size() != 1 ||
        !Whole(fields[first + 2], 1, 99, rhs) || !Whole(fields[first + 3], 1, 99 * 99, result) ||
        !Whole(fields[first + 4], 10, 99, range) || !Whole(fields[first + 8], 0, 1, shared) ||
        !Whole(fields[first + 9], 0, APPLE_POINTS_MAX, points))
        return false;
    task.lhs = static_cast<int>(lhs);
    task.op = fields[first + 1][0];
    task.rhs = static_cast<int>(rhs);
    task.result = static_cast<int>(result);
    task.range = static_cast<int>(range);
    task.kind = OutcomeKind(fields[first + 5].c_str());
    // IsGameTask judges the task as a whole, so its fields must be filled in before this line.
    if ((task.op != 'x' && task.op != ':') || task.kind < 0 || !IsGameTask(task) ||
        !Seconds(fields[first + 6], task.seconds) || !Seconds(fields[first + 7], task.ownSeconds))
        return false;
    task.sharedAnswer = shared == 1;
    task.points = static_cast<int>(points);
    if (!game)
    {
        // What a history row cannot tell of a missed apple counts as unknown.
        if (task.kind != OUTCOME_ANSWERED)
        {
            task.seconds = task.ownSeconds = -1.0f;
            task.sharedAnswer = false;
        }
        // Even an answered apple leaves a history without points, so adding these up gives no
        // score.
        task.points = 0;
        return true;
    }
    // In a finished game a contradiction is refused, not mended: an apple not answered but with a
    // time of 1500 makes ReadGame turn down the whole message.
    if (task.kind != OUTCOME_ANSWERED)
        return task.seconds < 0.0f && task.ownSeconds < 0.0f && !task.sharedAnswer && task.points == 0;
    // A struck apple: its time on the way, an own time no child can beat
    // only when none was measured, and points the game gives.
    return task.seconds >= 0.0f && (task.ownSeconds < 0.0f || task.ownSeconds >= MIN_OWN_SECONDS - 0.0005f) &&
           task.points >= APPLE_POINTS_MIN && task.points % APPLE_POINTS_STEP == 0;
}

} // namespace

std::string SocketPath()
{
    const char* named = std::getenv("OMBRELUX_KLASSENDIENST_SOCKET");
    // Only an absolute path counts; an empty or relative value falls back to SOCKET_PATH.
    return named != nullptr && named[0] == '/' ? std::string(named) : std::string(SOCKET_PATH);
}

int Connect(const std::string& path, Deadline deadline, std::string& why)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path would leave no room for the closing zero byte. A shorter one is
    // closed by the zeros the address was initialised with.
    if (path.empty() || path.size() >= sizeof(address.sun_path))
    {
        why = "Pfad des Sockets zu lang";
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size());
    // Both flags are set as the socket is made, so no other thread can start a program that
    // inherits the descriptor in between.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        why = std::strerror(errno);
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return fd;
    if (errno == EAGAIN || errno == EINPROGRESS)
    {
        // A listener whose queue is full: wait for room, within the deadline.
        int failure = 0;
        socklen_t size = sizeof(failure);
        if (WaitFor(fd, POLLOUT, deadline, why) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) == 0 &&
            failure == 0)
            return fd;
        if (failure != 0)
            why = std::strerror(failure);
    }
    else
    {
        why = std::strerror(errno);
    }
    // The failures after socket() meet here. why is filled in before close, which may change
    // errno.
    close(fd);
    return -1;
}

bool SendFrame(int fd, const std::string& payload, Deadline deadline, std::string& why)
{
    // Checked before the first byte goes out, so the peer is not left with half a frame; it also
    // makes the cast to 32 bits lossless.
    if (payload.size() > MAX_FRAME_BYTES)
    {
        why = "Nachricht zu groß";
        return false;
    }
    const std::uint32_t size = static_cast<std::uint32_t>(payload.size());
    std::string frame;
    frame.reserve(payload.size() + 4);
    // Highest byte first: a payload of 300 bytes gets the head 0, 0, 1, 44.
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.push_back(static_cast<char>((size >> shift) & 0xff));
    frame += payload;
    std::size_t done = 0;
    while (done < frame.size())
    {
        // send may take only part of the frame, so done marks where to go on. Without MSG_NOSIGNAL
        // a closed peer would raise SIGPIPE, which ends the process by default, instead of giving
        // an error.
        const ssize_t sent = send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (sent > 0)
        {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            if (!WaitFor(fd, POLLOUT, deadline, why))
                return false;
            continue;
        }
        // errno means something only after a negative return.
        why = sent < 0 ? std::strerror(errno) : "Verbindung geschlossen";
        return false;
    }
    return true;
}

bool ReceiveFrame(int fd, std::string& payload, Deadline deadline, std::string& why)
{
    unsigned char head[4];
    std::size_t have = 0;
    std::size_t want = 4;
    payload.clear();
    // One loop reads head and body; inHead says where the bytes go, and have and want start afresh
    // when the body begins.
    bool inHead = true;
    while (have < want)
    {
        char* into = inHead ? reinterpret_cast<char*>(head) + have : &payload[have];
        // No more than the missing bytes are asked for, so nothing behind this frame is taken from
        // the socket.
        const ssize_t got = recv(fd, into, want - have, 0);
        if (got > 0)
        {
            have += static_cast<std::size_t>(got);
            if (inHead && have == 4)
            {
                // Widened before shifting, so that a high first byte does not run into the sign
                // bit of an int. The bytes 0, 0, 1, 44 give 300.
                want = (static_cast<std::size_t>(head[0]) << 24) | (static_cast<std::size_t>(head[1]) << 16) |
                       (static_cast<std::size_t>(head[2]) << 8) | head[3];
                // Checked before the resize, so a head that states too much does not make the
                // program reserve that memory.
                if (want > MAX_FRAME_BYTES)
                {
                    why = "Nachricht zu groß";
                    return false;
                }
                // With a stated length of 0 the loop ends at once and the answer is true with an
                // empty payload.
                inHead = false;
                have = 0;
                payload.resize(want);
            }
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            if (!WaitFor(fd, POLLIN, deadline, why))
                return false;
            continue;
        }
        // A return of 0 means that the peer closed before the frame was whole.
        why = got < 0 ? std::strerror(errno) : "Verbindung geschlossen";
        return false;
    }
    return true;
}

bool Exchange(const std::string& path, const std::string& request, std::string& answer, Deadline deadline,
              std::string& why)
{
    const int fd = Connect(path, deadline, why);
    if (fd < 0)
        return false;
    // After a failure answer may hold part of a frame or its old text.
    const bool done = SendFrame(fd, request, deadline, why) && ReceiveFrame(fd, answer, deadline, why);
    close(fd);
    return done;
}

// Name and ending go in unescaped, so neither may contain a tab or a line break; ReadGame would
// see shifted fields.
std::string GameRequest(const GameRecord& game)
{
    std::ostringstream text;
    text << "SPIEL\n"
         << game.name << '\t' << game.started << '\t' << game.ended << '\t' << game.score << '\t'
         << game.wrongAnswers << '\t' << game.ending << '\t' << (game.practice ? 1 : 0);
    for (const TaskOutcome& task : game.outcomes)
        text << '\n' << OutcomeLine(task);
    return text.str();
}

bool ReadGame(const std::string& request, GameRecord& game, std::string& why)
{
    const std::vector<std::string> lines = Split(request, '\n');
    // Two lines at least, so that lines.size() - 2 below cannot wrap round.
    if (lines.size() < 2 || lines[0] != "SPIEL")
    {
        why = "keine Spielnachricht";
        return false;
    }
    if (lines.size() - 2 > MAX_GAME_APPLES)
    {
        why = "zu viele Äpfel";
        return false;
    }
    const std::vector<std::string> head = Split(lines[1], '\t');
    long long started = 0, ended = 0, score = 0, wrong = 0, practice = 0;
    // The order matters: the start is read first and then serves as the lower bound of the end, so
    // a game cannot end before it began. The score's bound makes the cast to int lossless.
    if (head.size() != 7 || !IsStoredName(head[0]) || !Whole(head[1], 946684800, 32503680000LL, started) ||
        !Whole(head[2], started, 32503680000LL, ended) || !Whole(head[3], 0, 2147483647LL, score) ||
        !Whole(head[4], 0, 1000000, wrong) || !Whole(head[6], 0, 1, practice) ||
        (head[5] != "gameover" && head[5] != "f2" && head[5] != "escape" && head[5] != "quit"))
    {
        why = "Spielangaben, die Ombrelux nicht schreibt";
        return false;
    }
    // From here on game is overwritten; a bad apple further down leaves it half filled.
    game = GameRecord();
    game.name = head[0];
    game.started = started;
    game.ended = ended;
    game.score = static_cast<int>(score);
    game.wrongAnswers = static_cast<int>(wrong);
    game.ending = head[5];
    game.practice = practice == 1;
    long long points = 0;
    game.outcomes.reserve(lines.size() - 2);
    for (std::size_t i = 2; i < lines.size(); ++i)
    {
        TaskOutcome task;
        if (!ReadOutcome(Split(lines[i], '\t'), 0, task, true))
        {
            why = "ein Apfel, den Ombrelux nicht schreibt";
            return false;
        }
        points += task.points;
        game.outcomes.push_back(task);
    }
    // A game without apples is taken if it has wrong answers; its score must then be 0, as the sum
    // below is 0.
    if (game.outcomes.empty() && game.wrongAnswers == 0)
    {
        why = "leeres Spiel";
        return false;
    }
    // Apples of 300, 0 (missed) and 500 points need a score of exactly 800.
    if (points != game.score)
    {
        why = "die Punkte sind nicht die der getroffenen Äpfel";
        return false;
    }
    return true;
}

std::string BestRequest()
{
    return "BESTE";
}

std::string BestAnswer(bool known, const std::vector<std::pair<std::string, int>>& rows)
{
    std::string text = known ? "BESTE\tja" : "BESTE\tnein";
    // When known is false the rows are left out, and a fourth row is cut off; ReadBestAnswer
    // refuses either.
    for (std::size_t i = 0; known && i < rows.size() && i < 3; ++i)
        text += "\n" + rows[i].first + "\t" + std::to_string(rows[i].second);
    return text;
}

bool ReadBestAnswer(const std::string& answer, bool& known, std::vector<HighscoreRow>& rows)
{
    const std::vector<std::string> lines = Split(answer, '\n');
    rows.clear();
    if (lines[0] != "BESTE\tja" && lines[0] != "BESTE\tnein")
        return false;
    known = lines[0] == "BESTE\tja";
    if (!known)
        return lines.size() == 1;
    // The head line and three rows at most.
    if (lines.size() > 4)
        return false;
    for (std::size_t i = 1; i < lines.size(); ++i)
    {
        const std::vector<std::string> fields = Split(lines[i], '\t');
        long long points = 0;
        if (fields.size() != 2 || !IsStoredName(fields[0]) || !Whole(fields[1], 0, 2147483647LL, points))
            return false;
        char formatted[32];
        // Filled up to seven digits: 4200 becomes "0004200" after the colon and blanks. Larger
        // numbers keep all their digits, and ten of them still fit the buffer.
        std::snprintf(formatted, sizeof(formatted), ":   %07lld", points);
        rows.push_back(HighscoreRow{fields[0], formatted});
    }
    return true;
}

std::string HistoryRequest(const std::string& typedName)
{
    return "VERLAUF\n" + typedName;
}

bool ReadHistoryRequest(const std::string& request, std::string& typedName)
{
    const std::vector<std::string> lines = Split(request, '\n');
    // Exactly two lines, so a name with a line break in it cannot pass.
    if (lines.size() != 2 || lines[0] != "VERLAUF" || !IsStoredName(lines[1]))
        return false;
    typedName = lines[1];
    return true;
}

std::string HistoryAnswer(bool known, const std::vector<RecordedOutcome>& rows)
{
    std::string text = known ? "VERLAUF\tja" : "VERLAUF\tnein";
    std::size_t count = 0;
    for (const RecordedOutcome& row : rows)
    {
        // Rows past the limit are dropped from the end, because ReadHistoryAnswer refuses a longer
        // answer outright.
        if (!known || ++count > MAX_HISTORY_APPLES)
            break;
        text += "\n" + std::to_string(row.gameStarted) + "\t" + std::to_string(row.game) + "\t" +
                (row.practice ? "1" : "0") + "\t" + OutcomeLine(row.task);
    }
    return text;
}

bool ReadHistoryAnswer(const std::string& answer, bool& known, std::vector<RecordedOutcome>& rows)
{
    const std::vector<std::string> lines = Split(answer, '\n');
    rows.clear();
    if (lines[0] != "VERLAUF\tja" && lines[0] != "VERLAUF\tnein")
        return false;
    known = lines[0] == "VERLAUF\tja";
    if (lines.size() - 1 > MAX_HISTORY_APPLES || (!known && lines.size() > 1))
        return false;
    rows.reserve(lines.size() - 1);
    for (std::size_t i = 1; i < lines.size(); ++i)
    {
        const std::vector<std::string> fields = Split(lines[i], '\t');
        RecordedOutcome row;
        long long started = 0, game = 0, practice = 0;
        // Three fields for the game, then the ten of the apple. The game number may be negative,
        // as MergeOutcomes numbers the local games. The answer carries no name, so row.name is not
        // set here.
        if (fields.size() != 13 || !Whole(fields[0], 0, 32503680000LL, started) ||
            !Whole(fields[1], -9000000000000000000LL, 9000000000000000000LL, game) ||
            !Whole(fields[2], 0, 1, practice) || !ReadOutcome(fields, 3, row.task, false))
            return false;
        row.gameStarted = started;
        row.game = game;
        row.practice = practice == 1;
        rows.push_back(row);
    }
    return true;
}

std::string Verb(const std::string& message)
{
    // Without a tab or line break find_first_of gives npos, and substr then returns the whole
    // message.
    const std::size_t end = message.find_first_of("\t\n");
    return message.substr(0, end);
}

std::string Accepted()
{
    return "OK";
}

std::string Refused(const std::string& why)
{
    return "NEIN\t" + why;
}

std::string Later(const std::string& why)
{
    return "SPAETER\t" + why;
}

GameAnswer ReadGameAnswer(const std::string& answer, std::string& why)
{
    const std::string verb = Verb(answer);
    // Skips the verb and its separator and keeps at most 200 bytes: "NEIN", a tab and "zu alt"
    // give "zu alt".
    why = answer.size() > verb.size() + 1 ? answer.substr(verb.size() + 1, 200) : "";
    if (verb == "OK")
        return ANSWER_STORED;
    if (verb == "NEIN")
        return ANSWER_REFUSED;
    if (why.empty())
        why = "unbekannte Antwort";
    // Any other verb, known or not, means later, so an answer that cannot be understood does not
    // cost the player a game.
    return ANSWER_LATER;
}

bool IsAccountName(const std::string& name)
{
    if (name.empty() || name.size() > 32 || !((name[0] >= 'a' && name[0] <= 'z') || name[0] == '_'))
        return false;
    // Plain ASCII ranges, so the result does not depend on the locale.
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-'))
            return false;
    return true;
}

} // namespace classmessage
