// SPDX-License-Identifier: GPL-3.0-or-later
// ombrelux-klassendienst: the class service of a school machine.
#include "classroom/server/CServiceCommand.h"

int main(int argc, char** argv)
{
    return CServiceCommand::Run(argc, argv);
}
