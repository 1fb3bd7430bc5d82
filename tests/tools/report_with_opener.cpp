// SPDX-License-Identifier: GPL-3.0-or-later
// ombrelux-report as the tests run it when it is to open the page: the same
// program, with the browser starter taken from OMBRELUX_TEST_XDG_OPEN, so
// that a stand-in notes what it was given and no browser starts.
#include <cstdlib>

#include "report/CReportCommand.h"

int main(int argc, char** argv)
{
    const char* opener = std::getenv("OMBRELUX_TEST_XDG_OPEN");
    if (opener != nullptr)
        CReportCommand::xdgOpen = opener;
    return CReportCommand::Run(argc, argv);
}
