#include "platform/mailpause.h"

namespace MailPause {

namespace {

// Not recursive: a thread takes one guard at a time. A waiting rename blocks new readers, so a steady stream
// of stores cannot keep it out.
QReadWriteLock &folderLock() {
    static QReadWriteLock lock;
    return lock;
}

} // namespace

FolderUse::FolderUse() {
    folderLock().lockForRead();
}

FolderUse::~FolderUse() {
    folderLock().unlock();
}

FolderRename::FolderRename() {
    folderLock().lockForWrite();
}

FolderRename::~FolderRename() {
    folderLock().unlock();
}

} // namespace MailPause
