// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom/server/CGameSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include "classroom/ClassMessage.h"
#include "shell/PlainTerminalText.h"

using Clock = std::chrono::steady_clock;

// Serves games over a Unix stream socket, one request and one answer per connection. One accepting
// thread takes the sender's uid from the kernel and gives each connection a detached thread, which
// reads a frame, turns it into a store or exchange call and sends the answer. This struct is what
// those threads share: they hold it by shared_ptr, so its mutexes and counter outlive the socket
// object if a thread ends late. A caller gets a descriptor from FromSystemd or Bind, passes it to
// Start and ends with Stop.
struct CGameSocket::Shared
{
    std::mutex mutex;
    std::condition_variable done;
    int active = 0;
    std::atomic<bool> stop{false};
    std::mutex storeMutex;
    CReceivedGames* store = nullptr;
    CServiceExchange* exchange = nullptr;
    const std::atomic<bool>* sharedAccount = nullptr;
    Settings settings;
};

namespace
{

// The account behind a uid as the machine's user database (NSS: files,
// LDAP) knows it: login name and full name (the first field of gecos).
bool Account(uid_t uid, std::string& login, std::string& fullName)
{
    // The strings in entry point into this buffer, so they are copied out before it goes. An entry
    // too big for it makes getpwuid_r fail, which counts as an unknown account.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr)
        return false;
    login = found->pw_name;
    fullName = found->pw_gecos != nullptr ? found->pw_gecos : "";
    // "Full Name,Room 3" becomes "Full Name"; without a comma, find gives npos and the whole field
    // stays.
    fullName = fullName.substr(0, fullName.find(','));
    // One line of plain text, bounded: it goes to the teacher's page.
    fullName = PlainTerminalText(fullName.substr(0, 120));
    return true;
}

void Say(const std::string& line)
{
    std::fprintf(stderr, "%s\n", PlainTerminalText(line).c_str());
    std::fflush(stderr);
}

// Builds the answer to one request. The account comes from the uid, never from the request's text,
// so a game cannot be handed in under another login.
std::string Handle(CGameSocket::Shared& shared, uid_t uid, const std::string& request)
{
    const std::string verb = classmessage::Verb(request);
    if (verb == "BESTE")
    {
        // Answered before the account lookup, so the best list still comes when the user database
        // does not.
        std::vector<std::pair<std::string, int>> rows;
        const bool known = shared.exchange->Best(rows);
        return classmessage::BestAnswer(known, rows);
    }
    std::string login;
    std::string fullName;
    if (!Account(uid, login, fullName) || !classmessage::IsAccountName(login))
    {
        // The directory may be away for a moment: the game keeps the game.
        return verb == "SPIEL" ? classmessage::Later("Konto " + std::to_string(uid) + " unbekannt")
                               : classmessage::HistoryAnswer(false, {});
    }
    const bool sharedAccount = shared.sharedAccount->load();
    if (verb == "VERLAUF")
    {
        std::string typedName;
        if (!classmessage::ReadHistoryRequest(request, typedName))
            return classmessage::HistoryAnswer(false, {});
        std::vector<RecordedOutcome> rows;
        // Blocks this connection's thread until rows come or historyMs has passed. The typed name
        // counts only on a shared account; otherwise the login decides whose history is read.
        const bool ok = shared.exchange->AskHistory(sharedAccount ? typedName : login,
                                                    Clock::now() + std::chrono::milliseconds(shared.settings.historyMs),
                                                    rows);
        return classmessage::HistoryAnswer(ok, rows);
    }
    if (verb != "SPIEL")
        return classmessage::Refused("unbekannte Anfrage");
    GameRecord game;
    std::string why;
    if (!classmessage::ReadGame(request, game, why))
        return classmessage::Refused(why);
    CReceivedGames::StoreResult stored;
    {
        // Connection threads share one store. Its error is copied under the same lock, or another
        // thread's call could replace it first.
        std::lock_guard<std::mutex> lock(shared.storeMutex);
        stored = shared.store->Store(login, fullName, request, game, sharedAccount,
                                     static_cast<long long>(std::time(nullptr)));
        why = shared.store->error;
    }
    switch (stored)
    {
    case CReceivedGames::STORE_NEW:
        shared.exchange->GameArrived();
        return classmessage::Accepted();
    // A game sent twice, say because the first answer got lost, is accepted again but does not
    // announce a new arrival.
    case CReceivedGames::STORE_HAD:
        return classmessage::Accepted();
    case CReceivedGames::STORE_DELETED:
        return classmessage::Refused("der Lernstand dieses Kindes wurde danach gelöscht");
    case CReceivedGames::STORE_FULL:
        return classmessage::Later("heute schon genug Spiele dieses Kontos");
    case CReceivedGames::STORE_FAILED:
        break;
    }
    // The detailed reason goes to stderr only; the game gets a general sentence and is put off,
    // not refused.
    Say("Spiel nicht aufbewahrt: " + why);
    return classmessage::Later("der Klassendienst kann das Spiel gerade nicht aufbewahren");
}

void Serve(std::shared_ptr<CGameSocket::Shared> shared, int fd, uid_t uid)
{
    std::string request;
    std::string why;
    if (classmessage::ReceiveFrame(fd, request,
                                   Clock::now() + std::chrono::milliseconds(shared->settings.receiveMs), why))
    {
        const std::string answer = Handle(*shared, uid, request);
        // The sending deadline starts here, so a long history wait does not use it up.
        classmessage::SendFrame(fd, answer, Clock::now() + std::chrono::milliseconds(shared->settings.sendMs), why);
    }
    close(fd);
    // Last step, after the descriptor is closed: Stop takes a count of zero to mean that no
    // connection is still at work.
    std::lock_guard<std::mutex> lock(shared->mutex);
    --shared->active;
    shared->done.notify_all();
}

} // namespace

CGameSocket::CGameSocket(Settings chosen, CReceivedGames& store, CServiceExchange& exchange)
    : settings(chosen), shared(std::make_shared<Shared>())
{
    // Store and exchange are borrowed and must outlive the connections. The sharedAccount flag is
    // read through its address on each request, so later changes count, while settings are copied
    // here once.
    shared->store = &store;
    shared->exchange = &exchange;
    shared->sharedAccount = &sharedAccount;
    shared->settings = settings;
}

CGameSocket::~CGameSocket()
{
    Stop();
}

int CGameSocket::FromSystemd()
{
    // systemd's socket activation: LISTEN_PID names this process, and the
    // first socket is descriptor 3.
    const char* pid = std::getenv("LISTEN_PID");
    const char* fds = std::getenv("LISTEN_FDS");
    if (pid == nullptr || fds == nullptr || std::strtol(pid, nullptr, 10) != static_cast<long>(getpid()) ||
        std::strtol(fds, nullptr, 10) < 1)
        return -1;
    // With the variables gone, a second call returns -1.
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDS");
    unsetenv("LISTEN_FDNAMES");
    struct stat info;
    if (fstat(3, &info) != 0 || !S_ISSOCK(info.st_mode))
        return -1;
    fcntl(3, F_SETFD, FD_CLOEXEC);
    return 3;
}

// Makes a listening socket at path and returns its descriptor for Start, or -1 with error set. The
// path must leave room for the closing zero byte, which the zeroed address supplies.
int CGameSocket::Bind(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
    {
        error = "Pfad des Sockets zu lang: " + path;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct stat info;
    // Only a socket left behind by an earlier run is replaced.
    if (fd >= 0 && lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
        unlink(path.c_str());
    // The mode is set before listen, so nobody can connect while the file still has its default
    // permissions. A file at path that is not a socket stays, and bind fails on it.
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        chmod(path.c_str(), 0660) != 0 || listen(fd, 64) != 0)
    {
        error = "Socket " + path + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return -1;
    }
    // Set only for a socket made here, so Stop leaves the path of one from systemd alone.
    boundPath = path;
    return fd;
}

// Takes over the descriptor, which Stop closes.
bool CGameSocket::Start(int fd)
{
    listening = fd;
    if (listening < 0)
    {
        error = "kein Socket";
        return false;
    }
    // If a client vanishes between poll and accept4, a blocking accept would hang and Stop could
    // not join the thread.
    fcntl(listening, F_SETFL, fcntl(listening, F_GETFL) | O_NONBLOCK);
    acceptor = std::thread(&CGameSocket::Accept, this);
    return true;
}

void CGameSocket::Accept()
{
    while (!shared->stop)
    {
        // The 100 ms limit is how soon a set stop flag is noticed when nobody connects.
        pollfd one{listening, POLLIN, 0};
        if (poll(&one, 1, 100) <= 0)
            continue;
        const int fd = accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ucred peer{};
        socklen_t size = sizeof(peer);
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof(peer))
        {
            close(fd);
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            // Counted before the thread starts, so the limit holds during a burst. With
            // maxConnections at 8, a ninth simultaneous connection is closed without an answer.
            if (shared->active >= settings.maxConnections)
            {
                close(fd);
                continue;
            }
            ++shared->active;
        }
        try
        {
            std::thread(Serve, shared, fd, peer.uid).detach();
        }
        catch (const std::system_error&)
        {
            // No thread started, so Serve will not close the descriptor or lower the count; both
            // are done here.
            close(fd);
            std::lock_guard<std::mutex> lock(shared->mutex);
            --shared->active;
        }
    }
}

// Does nothing before a successful Start or on a second call, since listening is then -1.
void CGameSocket::Stop()
{
    if (listening < 0)
        return;
    shared->stop = true;
    // Joined before the descriptor is closed, as the acceptor still polls it; afterwards the count
    // can only fall.
    if (acceptor.joinable())
        acceptor.join();
    close(listening);
    listening = -1;
    if (!boundPath.empty())
        unlink(boundPath.c_str());
    // The connections end within their deadlines; a history wait ends
    // with the exchange's stop.
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->done.wait_for(lock, std::chrono::milliseconds(settings.receiveMs + settings.sendMs),
                          [this] { return shared->active == 0; });
}
