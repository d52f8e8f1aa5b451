/* An LD_PRELOAD shim that plays another program acting at the exact moment a run publishes an
   output: around renameat2 (the C library's and the raw system call), renameat and linkat, also
   of /proc/self/fd/N. A publish is a move from a temporary output (".trimwell-" + 8 hex digits +
   ".tmp", or an unnamed file through /proc/self/fd) to a name that is not one; a link between two
   temporary names (the probe of hard links) is not.

   PUBLISH_SHIM_ACTION chooses what happens:
     truncate     every temporary is truncated to nothing just before its publish
     rename-over  just after the first publish that succeeds, a file of another program
                  ("theirs" + the output's name, holding "their own file") is renamed over the output
     folder-swap  just before the first publish of a named temporary, the temporary is replaced by
                  a folder holding the file "keep.txt"
   Every act is noted, one line each, in the file PUBLISH_SHIM_LOG when set. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static int firstDone = 0;

static const char* baseName (const char* path)
{
    const char* slash = strrchr (path, '/');
    return slash != NULL ? slash + 1 : path;
}

static int isTemporaryName (const char* path)
{
    const char* name = baseName (path);

    if (strlen (name) != 22 || strncmp (name, ".trimwell-", 10) != 0 || strcmp (name + 18, ".tmp") != 0)
        return 0;

    for (int i = 10; i < 18; ++i)
        if (! ((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
            return 0;

    return 1;
}

static int isHeldFileLink (const char* path)
{
    return strncmp (path, "/proc/self/fd/", 14) == 0;
}

static int isPublish (const char* from, const char* to)
{
    return (isTemporaryName (from) || isHeldFileLink (from)) && ! isTemporaryName (to);
}

static const char* action (void)
{
    const char* a = getenv ("PUBLISH_SHIM_ACTION");
    return a != NULL ? a : "";
}

static void note (const char* what, const char* name)
{
    const char* logPath = getenv ("PUBLISH_SHIM_LOG");

    if (logPath == NULL)
        return;

    const int saved = errno;
    FILE* log = fopen (logPath, "a");

    if (log != NULL)
    {
        fprintf (log, "%s %s\n", what, name);
        fclose (log);
    }

    errno = saved;
}

static void beforePublish (int fromDir, const char* from, int toDir, const char* to)
{
    const int saved = errno;
    (void) toDir;

    if (strcmp (action(), "truncate") == 0)
    {
        const int fd = isHeldFileLink (from) ? open (from, O_WRONLY | O_TRUNC | O_CLOEXEC)
                                             : openat (fromDir, from, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);

        if (fd >= 0)
        {
            close (fd);
            note ("truncated", to);
        }
    }
    else if (strcmp (action(), "folder-swap") == 0 && ! firstDone && isTemporaryName (from))
    {
        firstDone = 1;

        if (unlinkat (fromDir, from, 0) == 0 && mkdirat (fromDir, from, 0755) == 0)
        {
            char inside[4096];
            snprintf (inside, sizeof (inside), "%s/keep.txt", from);
            const int fd = openat (fromDir, inside, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

            if (fd >= 0)
            {
                const char text[] = "someone's file\n";
                if (write (fd, text, sizeof (text) - 1) < 0)
                {
                }
                close (fd);
                note ("swapped-for-folder", from);
            }
        }
    }

    errno = saved;
}

static void afterPublish (int toDir, const char* to, int result)
{
    const int saved = errno;

    if (result == 0 && strcmp (action(), "rename-over") == 0 && ! firstDone)
    {
        firstDone = 1;
        char theirs[4096];
        snprintf (theirs, sizeof (theirs), "theirs-%s", baseName (to));
        const int fd = openat (toDir, theirs, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (fd >= 0)
        {
            const char text[] = "their own file\n";
            if (write (fd, text, sizeof (text) - 1) < 0)
            {
            }
            close (fd);

            if (renameat (toDir, theirs, toDir, to) == 0)
                note ("renamed-over", to);
        }
    }

    errno = saved;
}

/* Every call that may publish is bracketed alike: the other program acts before a publish, and
   sees what it left after it. */
static int startPublish (int fromDir, const char* from, int toDir, const char* to)
{
    const int publish = isPublish (from, to);

    if (publish)
        beforePublish (fromDir, from, toDir, to);

    return publish;
}

static int finishPublish (int publish, int toDir, const char* to, int result)
{
    if (publish)
        afterPublish (toDir, to, result);

    return result;
}

int renameat2 (int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    static int (*real) (int, const char*, int, const char*, unsigned int) = NULL;

    if (real == NULL)
        real = (int (*) (int, const char*, int, const char*, unsigned int)) dlsym (RTLD_NEXT, "renameat2");

    const int publish = startPublish (fromDir, from, toDir, to);
    return finishPublish (publish, toDir, to, real (fromDir, from, toDir, to, flags));
}

int renameat (int fromDir, const char* from, int toDir, const char* to)
{
    static int (*real) (int, const char*, int, const char*) = NULL;

    if (real == NULL)
        real = (int (*) (int, const char*, int, const char*)) dlsym (RTLD_NEXT, "renameat");

    const int publish = startPublish (fromDir, from, toDir, to);
    return finishPublish (publish, toDir, to, real (fromDir, from, toDir, to));
}

int linkat (int fromDir, const char* from, int toDir, const char* to, int flags)
{
    static int (*real) (int, const char*, int, const char*, int) = NULL;

    if (real == NULL)
        real = (int (*) (int, const char*, int, const char*, int)) dlsym (RTLD_NEXT, "linkat");

    const int publish = startPublish (fromDir, from, toDir, to);
    return finishPublish (publish, toDir, to, real (fromDir, from, toDir, to, flags));
}

/* The run calls renameat2 through the raw system call (the C library's wrapper is not everywhere). */
long syscall (long number, ...)
{
    static long (*real) (long, ...) = NULL;

    if (real == NULL)
        real = (long (*) (long, ...)) dlsym (RTLD_NEXT, "syscall");

    va_list args;
    va_start (args, number);
    long a[6];

    for (int i = 0; i < 6; ++i)
        a[i] = va_arg (args, long);

    va_end (args);

    if (number == SYS_renameat2)
        return renameat2 ((int) a[0], (const char*) a[1], (int) a[2], (const char*) a[3], (unsigned int) a[4]);

    return real (number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
