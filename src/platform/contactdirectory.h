#pragma once
// A contacts directory outside the program, in which a contact is found by full name and shown in the
// directory's own window. On Linux there is no such directory: the system one reports itself unavailable.

#include <QString>

class ContactDirectory {
public:
    enum class Result { Shown, NotFound, Unavailable };

    virtual ~ContactDirectory();

    virtual bool isAvailable() const = 0;
    virtual Result showContact(const QString &fullName) = 0;

    // The directory the program uses: the system's, unless a test installed another (nullptr: the system's).
    static ContactDirectory &current();
    static void setCurrent(ContactDirectory *directory);
};
