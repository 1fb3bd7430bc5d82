// SPDX-License-Identifier: GPL-3.0-or-later
// ombrelux-verwalten: a child's access copy, its deletion, the class's
// deletion and the retention period of what Ombrelux stores.
#include <iostream>

#include "admin/CAdminCommand.h"

int main(int argc, char** argv)
{
    return CAdminCommand::Run(argc, argv, std::cin, std::cout, std::cerr);
}
