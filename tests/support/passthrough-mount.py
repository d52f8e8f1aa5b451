#!/usr/bin/python3
"""A FUSE file system that passes every call through to a folder, for the publishing tests.

Usage: passthrough-mount.py BACKING MOUNTPOINT [--use-ino] [--no-links]

It runs in the foreground until unmounted. Built on libfuse 2 (fusepy), so the kernel's
RENAME_NOREPLACE is refused as on many desktop, network and cloud mounts. Without --use-ino
every name gets its own inode number from libfuse (its default), so a hard link reads as another
file; --no-links refuses hard links (EPERM) as file systems without them do.
"""

import errno
import os
import sys

from fusepy import FUSE, FuseOSError, Operations


class Passthrough(Operations):
    # Names are passed on as their bytes: latin-1 maps each byte to one character and back.
    use_ns = True

    def __init__(self, backing, allow_links):
        self.backing = os.fsencode(os.path.realpath(backing))
        self.allow_links = allow_links

    def _full(self, path):
        return self.backing + path.encode("latin-1")

    def access(self, path, amode):
        if not os.access(self._full(path), amode):
            raise FuseOSError(errno.EACCES)

    def chmod(self, path, mode):
        os.chmod(self._full(path), mode)

    def chown(self, path, uid, gid):
        os.lchown(self._full(path), uid, gid)

    def getattr(self, path, fh=None):
        st = os.lstat(self._full(path))
        keys = ("st_mode", "st_nlink", "st_size", "st_uid", "st_gid", "st_ino",
                "st_atime_ns", "st_mtime_ns", "st_ctime_ns")
        attrs = {k: getattr(st, k) for k in keys}
        for k in ("st_atime", "st_mtime", "st_ctime"):
            attrs[k] = attrs.pop(k + "_ns")
        return attrs

    def readdir(self, path, fh):
        return [".", ".."] + [n.decode("latin-1") for n in os.listdir(self._full(path))]

    def readlink(self, path):
        return os.readlink(self._full(path)).decode("latin-1")

    def mknod(self, path, mode, dev):
        os.mknod(self._full(path), mode, dev)

    def mkdir(self, path, mode):
        os.mkdir(self._full(path), mode)

    def rmdir(self, path):
        os.rmdir(self._full(path))

    def unlink(self, path):
        os.unlink(self._full(path))

    def symlink(self, target, source):
        os.symlink(source.encode("latin-1"), self._full(target))

    def rename(self, old, new):
        os.rename(self._full(old), self._full(new))

    def link(self, target, source):
        if not self.allow_links:
            raise FuseOSError(errno.EPERM)
        os.link(self._full(source), self._full(target))

    def utimens(self, path, times=None):
        os.utime(self._full(path), ns=times, follow_symlinks=False)

    def statfs(self, path):
        st = os.statvfs(self._full(path))
        keys = ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree",
                "f_files", "f_flag", "f_frsize", "f_namemax")
        return {k: getattr(st, k) for k in keys}

    def open(self, path, flags):
        return os.open(self._full(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self._full(path), os.O_RDWR | os.O_CREAT, mode)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        if fh is not None:
            os.ftruncate(fh, length)
        else:
            os.truncate(self._full(path), length)

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        os.close(fh)

    def fsync(self, path, datasync, fh):
        if datasync:
            os.fdatasync(fh)
        else:
            os.fsync(fh)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)

    options = sys.argv[3:]
    FUSE(Passthrough(sys.argv[1], "--no-links" not in options), sys.argv[2],
         foreground=True, encoding="latin-1", use_ino="--use-ino" in options,
         fsname="trimwell-passthrough")


if __name__ == "__main__":
    main()
