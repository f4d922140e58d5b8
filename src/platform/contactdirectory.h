#pragma once
// A contacts directory outside the program, in which a contact is found by full name and shown in the
// directory's own window. On Linux there is no such directory: the system one reports itself unavailable.

#include <QString>

class ContactDirectory {
public:
    enum class Result { Shown, NotFound, Unavailable };

    virtual ~ContactDirectory();

    virtual bool isAvailable() const = 0;
    // The directory's contacts by position (0 .. count() - 1) and the full name of each.
    virtual int count() const = 0;
    virtual QString fullName(int index) const = 0;
    // Shows the contact at that position in the directory's own window.
    virtual void display(int index) = 0;

    // The lookup of the contacts page and the incoming-call window: shows the first contact of the current
    // directory whose full name equals `name` exactly (the whole value, letter case counting). Each caller
    // shows its own message for NotFound and Unavailable.
    static Result ShowOutlookContact(const QString &name);

    // The directory the program uses: the system's, unless a test installed another (nullptr: the system's).
    static ContactDirectory &current();
    static void setCurrent(ContactDirectory *directory);
};
