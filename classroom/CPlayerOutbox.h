// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The games of one player that the class service could not take yet (it
// was not running, the machine was about to be switched off): one file a
// game, in a folder of the player's own account under $XDG_STATE_HOME
// (~/.local/state/ombrelux/klassendienst), which no other account may
// write. They are offered to the service again at a later game. Whatever
// stands in them can only ever speak for this account: the service takes
// the sender's account from the socket, never from a file.
class CPlayerOutbox
{
public:
    // folder empty: the player's own default folder.
    explicit CPlayerOutbox(std::string folder = "");

    // The default folder of the player running the game; empty when the
    // player has no home.
    static std::string DefaultFolder();

    // Keeps one game (its SPIEL message); false (and error) when it could
    // not be written, or the outbox is full.
    bool Keep(const std::string& message);
    // The files waiting, oldest first, at most limit.
    bool Waiting(std::size_t limit, std::vector<std::string>& files);
    // The message of one waiting file; false for a file that is no game of
    // ours (it is then removed).
    bool Read(const std::string& file, std::string& message);
    bool Remove(const std::string& file);
    // Whether anything waits, without making the folder.
    bool Any();

    const std::string& Folder() const
    {
        return folder;
    }

    // The most games kept; more is said and not kept.
    static constexpr std::size_t MAX_FILES = 2000;

    std::string error;

private:
    // Makes the folder (0700) and checks that it is this account's alone.
    bool Ready(bool make);

    std::string folder;
};
