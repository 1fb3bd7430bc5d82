// SPDX-License-Identifier: GPL-3.0-or-later
#include "AdminRun.h"

#include <sstream>

#include "admin/CAdminCommand.h"

namespace test
{

// Runs the admin command inside the test process, with string streams in place of the terminal.
AdminResult RunAdmin(std::vector<std::string> args, const std::string& input)
{
    args.insert(args.begin(), "ombrelux-verwalten");
    // These pointers lead into the strings of args, so the program's name has to be inserted
    // before they are taken.
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    AdminResult result;
    result.status = CAdminCommand::Run(static_cast<int>(argv.size()), argv.data(), in, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

} // namespace test
