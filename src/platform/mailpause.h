#pragma once
// The pause point between the mail threads and the renaming of the fixed mail folders. A message is stored
// under the name of its folder (EMAILS.FOLDER); a language switch renames the fixed folders and their messages.
// A thread that read the old name just before the rename and stored its row just after it would leave the
// message under a name that no folder carries any more, so the two exclude each other here.

#include <QReadWriteLock>

namespace MailPause {

// Held by a mail thread from the moment it takes a fixed folder's name from the string table until the
// statement that writes that name (a received message into the Inbox or Spam, a sent one into Sent) is
// committed. Several threads may hold it at once. While holding it, a thread must make no call synchronized
// with the main thread: the main thread may be waiting here for the thread to let go.
class FolderUse {
public:
    FolderUse();
    ~FolderUse();
    FolderUse(const FolderUse &) = delete;
    FolderUse &operator=(const FolderUse &) = delete;
};

// Held by the main thread while it renames the fixed folders: waits for every store under way to finish and
// keeps new ones waiting until the renaming is committed or rolled back.
class FolderRename {
public:
    FolderRename();
    ~FolderRename();
    FolderRename(const FolderRename &) = delete;
    FolderRename &operator=(const FolderRename &) = delete;
};

} // namespace MailPause
