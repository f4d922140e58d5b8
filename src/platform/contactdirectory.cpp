/*
 * Keeps an atomic pointer to an installed directory, falling back to a static empty directory that
 * reports itself unavailable. The lookup asks the current directory for its count and compares the
 * full names one by one.
 */
#include "platform/contactdirectory.h"

#include <atomic>

namespace {

class NoContactDirectory final : public ContactDirectory {
public:
    bool isAvailable() const override { return false; }
    int count() const override { return 0; }
    QString fullName(int) const override { return QString(); }
    void display(int) override {}
};

std::atomic<ContactDirectory *> installed{nullptr};

} // namespace

ContactDirectory::~ContactDirectory() = default;

ContactDirectory::Result ContactDirectory::ShowOutlookContact(const QString &name)
{
    ContactDirectory &directory = current();
    if (!directory.isAvailable())
        return Result::Unavailable;
    const int n = directory.count();
    // A linear scan that stops at the first exact match, so of two contacts with the same name
    // only the first is ever shown.
    for (int i = 0; i < n; ++i) {
        if (directory.fullName(i) == name) {
            directory.display(i);
            return Result::Shown;
        }
    }
    return Result::NotFound;
}

ContactDirectory &ContactDirectory::current()
{
    static NoContactDirectory none;
    ContactDirectory *directory = installed.load();
    return directory ? *directory : none;
}

void ContactDirectory::setCurrent(ContactDirectory *directory)
{
    installed = directory;
}
