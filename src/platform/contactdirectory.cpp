#include "platform/contactdirectory.h"

#include <atomic>

namespace {

class NoContactDirectory final : public ContactDirectory {
public:
    bool isAvailable() const override { return false; }
    Result showContact(const QString &) override { return Result::Unavailable; }
};

std::atomic<ContactDirectory *> installed{nullptr};

} // namespace

ContactDirectory::~ContactDirectory() = default;

ContactDirectory &ContactDirectory::current() {
    static NoContactDirectory none;
    ContactDirectory *directory = installed.load();
    return directory ? *directory : none;
}

void ContactDirectory::setCurrent(ContactDirectory *directory) {
    installed = directory;
}
