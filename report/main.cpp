// SPDX-License-Identifier: GPL-3.0-or-later
// ombrelux-report: the Lernstand page of every child who played Ombrelux.
#include "report/CReportCommand.h"

int main(int argc, char** argv)
{
    return CReportCommand::Run(argc, argv);
}
