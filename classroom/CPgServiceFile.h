// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Finds out whether a libpq service is configured, without any connection:
// the section [name] is looked for where libpq itself looks, in this order:
// the file named by PGSERVICEFILE, else ~/.pg_service.conf; then
// pg_service.conf in PGSYSCONFDIR, else in the folder libpq was built with
// (on Debian /etc/postgresql-common). The report reads the class with the
// teacher's own service; without it the report stays what it is at home.
class CPgServiceFile
{
public:
    // The teacher's service, as the teacher writes it: [ombrelux-lehrer].
    static const char* const TEACHER;

    // True when a service file that libpq would read holds the section.
    static bool Configured(const std::string& name);

    // True when file (a pg_service.conf) holds a section named name.
    static bool FileHasSection(const std::string& file, const std::string& name);

    // The file and folder libpq reads, from the environment as it is now.
    static std::string UserFile();
    static std::string SystemFile();
};
