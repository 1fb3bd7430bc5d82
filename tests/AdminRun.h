// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace test
{

// What one run of ombrelux-verwalten's whole program said and ended with.
struct AdminResult
{
    int status = -1;
    std::string out;
    std::string err;
};

// Runs CAdminCommand::Run with args (without the program's name) and input
// as what is typed.
AdminResult RunAdmin(std::vector<std::string> args, const std::string& input = "");

} // namespace test
