// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom/CPlayerOutbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include "classroom/ClassMessage.h"

// Keeps each finished game as a file of its own in the player's folder until it has been handed
// on. Keep writes a message under a hidden temporary name, syncs it and renames it, so Waiting,
// which lists only names with this prefix and suffix, never shows a half-written game. Waiting
// returns bare file names, which Read and Remove join to the folder again. When Keep, Read or
// Remove returns false, the reason is in error.
static const char* const PREFIX = "spiel-";
static const char* const SUFFIX = ".txt";

CPlayerOutbox::CPlayerOutbox(std::string chosen) : folder(chosen.empty() ? DefaultFolder() : std::move(chosen))
{
}

// Relative paths are ignored. With neither variable usable the result is empty, and Ready then
// refuses the folder.
std::string CPlayerOutbox::DefaultFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return std::string(state) + "/ombrelux/klassendienst";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/state/ombrelux/klassendienst";
    return "";
}

// lstat looks at a link itself and not at its target, so a link in place of the folder is refused.
// Mode 0755 passes, 0775 doesn't, because the group could write.
static bool OwnFolder(const std::string& path, std::string& error)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
    {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    {
        error = path + " ist kein Ordner, den nur dieses Konto schreiben darf";
        return false;
    }
    return true;
}

bool CPlayerOutbox::Ready(bool make)
{
    if (folder.empty() || folder[0] != '/')
    {
        error = "kein eigener Ordner (HOME fehlt)";
        return false;
    }
    if (make)
    {
        // Each missing folder of the path, for this account alone.
        for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1))
        {
            // For "/a/b/c" this makes "/a", "/a/b" and, when find returns npos, the whole path; a
            // folder that already exists is fine.
            const std::string part = folder.substr(0, at);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            {
                error = part + ": " + std::strerror(errno);
                return false;
            }
            if (at == std::string::npos)
                break;
        }
    }
    return OwnFolder(folder, error);
}

bool CPlayerOutbox::Keep(const std::string& message)
{
    std::vector<std::string> files;
    if (!Ready(true) || !Waiting(MAX_FILES, files))
        return false;
    // A full outbox refuses the new game and keeps the older ones.
    if (files.size() >= MAX_FILES)
    {
        error = "der Ausgang ist voll (" + std::to_string(MAX_FILES) + " Spiele)";
        return false;
    }
    static std::mt19937_64 numbers(static_cast<unsigned long long>(std::random_device()()));
    char name[96];
    // The time is padded to twelve digits so that sorting by name sorts by age; the random number
    // keeps games of the same second apart.
    std::snprintf(name, sizeof(name), "%s%012lld-%016llx%s", PREFIX, static_cast<long long>(std::time(nullptr)),
                  static_cast<unsigned long long>(numbers()), SUFFIX);
    const std::string path = folder + "/" + name;
    const std::string temporary = folder + "/." + name;
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    // write may take only part of the message, so the loop goes on from where it stopped.
    while (done < message.size())
    {
        const ssize_t written = write(fd, message.data() + done, message.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<std::size_t>(written);
    }
    // On disk before it counts as kept: the machine may be switched off.
    const bool whole = done == message.size() && fsync(fd) == 0;
    if (!whole)
        error = temporary + ": " + std::strerror(errno);
    if (close(fd) != 0 && whole)
        error = temporary + ": " + std::strerror(errno);
    // Renaming within one folder is atomic: the game appears under its final name complete or not
    // at all.
    if (!whole || rename(temporary.c_str(), path.c_str()) != 0)
    {
        if (whole)
            error = path + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool CPlayerOutbox::Waiting(std::size_t limit, std::vector<std::string>& files)
{
    files.clear();
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr)
    {
        // A folder that doesn't exist yet is simply an empty outbox, not an error.
        if (errno == ENOENT)
            return true;
        error = folder + ": " + std::strerror(errno);
        return false;
    }
    const std::size_t prefix = std::strlen(PREFIX);
    const std::size_t suffix = std::strlen(SUFFIX);
    // The whole listing is looked at (at most a bounded part of it kept),
    // so that the oldest come first.
    std::size_t seen = 0;
    while (const dirent* entry = readdir(listing))
    {
        const std::string name = entry->d_name;
        // "spiel-.txt" is skipped as well, since something must stand between prefix and suffix.
        // Keep's temporary names begin with a dot and fail the prefix test.
        if (name.size() <= prefix + suffix || name.compare(0, prefix, PREFIX) != 0 ||
            name.compare(name.size() - suffix, suffix, SUFFIX) != 0)
            continue;
        files.push_back(name);
        if (++seen > 4 * MAX_FILES)
            break;
    }
    closedir(listing);
    std::sort(files.begin(), files.end());
    // Cut only after sorting, so a limit of 1 leaves the oldest name listed.
    if (files.size() > limit)
        files.resize(limit);
    return true;
}

bool CPlayerOutbox::Read(const std::string& file, std::string& message)
{
    message.clear();
    const std::string path = folder + "/" + file;
    // No link, no FIFO, nothing bigger than a game.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    bool ok = fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<std::size_t>(info.st_size) <= classmessage::MAX_FRAME_BYTES;
    if (ok)
    {
        message.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < message.size())
        {
            const ssize_t got = read(fd, &message[done], message.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        // A file that ended before the size fstat gave is not accepted as a game.
        ok = done == message.size();
    }
    if (fd >= 0)
        close(fd);
    if (!ok)
    {
        error = path + " ist kein Spiel dieses Ausgangs";
        // Deleted so that an unusable file doesn't come up first again in the next listing.
        unlink(path.c_str());
    }
    return ok;
}

bool CPlayerOutbox::Remove(const std::string& file)
{
    const std::string path = folder + "/" + file;
    // A file that is already gone counts as removed, so a repeated call succeeds.
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
    {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool CPlayerOutbox::Any()
{
    std::vector<std::string> files;
    // A folder that can't be listed counts as holding no games.
    return Waiting(1, files) && !files.empty();
}
