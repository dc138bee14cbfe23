// The system calls by which the POSIX system removes an old file, one entry
// for each step of the removal (posix_system.cc tells the order and why it is
// safe). They sit in a table so that the fault-injecting system of the tests
// can make any one step fail, or pause the run while the file is away from
// its name; the program itself never changes the table. Each entry returns 0,
// or -1 with errno set, as the system call does.
#ifndef ZENTO_PLATFORM_POSIX_REMOVAL_H_
#define ZENTO_PLATFORM_POSIX_REMOVAL_H_

#include <sys/stat.h>

namespace zento::platform {

struct RemovalSteps {
  // What a name of the directory `at` stands for, without following a link.
  int (*look)(int at, const char* name, struct stat* st);
  // Makes the run's own directory in `at`, mode 0700.
  int (*make_directory)(int at, const char* name);
  // Opens it as a directory descriptor (never through a link): the
  // descriptor, or -1.
  int (*open_directory)(int at, const char* name);
  // What the directory descriptor `own` is, and what its parent is.
  int (*check_directory)(int own, struct stat* made, struct stat* parent);
  // 1 where the file system of the directory `at` keeps each file's owner,
  // 0 where it gives every file one owner of its own choosing (vfat, exFAT,
  // FUSE, SMB): the one entry that returns no system call's result.
  int (*keeps_owners)(int at);
  // The flags (FS_IOC_GETFLAGS) of the directory `at`; -1 with errno set
  // where it has none to tell.
  int (*directory_flags)(int at, int* flags);
  // Moves `name` of `at` to `to` of `own`, a plain rename.
  int (*move_in)(int at, const char* name, int own, const char* to);
  // What the file `name` of `own` is, once it is there.
  int (*check)(int own, const char* name, struct stat* st);
  // Unlinks a name of `own`.
  int (*unlink)(int own, const char* name);
  // Moves `name` of `own` back to `to` of `at` unless `to` is taken; EINVAL
  // where the file system knows no such rename.
  int (*move_back)(int own, const char* name, int at, const char* to);
  // Gives the file `name` of `own` the name `to` of `at` too, unless `to`
  // is taken.
  int (*link_back)(int own, const char* name, int at, const char* to);
  // Removes the empty directory `name` of `at`.
  int (*remove_directory)(int at, const char* name);
};

// The table the host system removes through.
RemovalSteps& HostRemovalSteps();

}  // namespace zento::platform

#endif  // ZENTO_PLATFORM_POSIX_REMOVAL_H_
