/*
 * Chooses the test functions of a QtTest object for one shard, read from an "i/n" environment
 * value, and hands their names to QTest::qExec as extra arguments.
 */
#include "testshard.h"

#include <QByteArray>
#include <QMetaMethod>
#include <QSet>
#include <QTest>

#include <vector>

namespace {

// Counts a private slot with no parameters, skipping the fixture hooks and *_data suppliers.
bool isTestFunction(const QMetaMethod &m)
{
    static const QSet<QByteArray> fixtures = {"init", "cleanup", "initTestCase", "cleanupTestCase"};
    const QByteArray name = m.name();
    return m.methodType() == QMetaMethod::Slot && m.access() == QMetaMethod::Private && m.parameterCount() == 0 &&
           !fixtures.contains(name) && !name.endsWith("_data");
}

} // namespace

int TestShard::exec(QObject *test, int argc, char **argv)
{
    const QByteArray shard = qgetenv("MELVARO_TEST_SHARD");
    const int slash = shard.indexOf('/');
    bool namesGiven = false;
    for (int i = 1; i < argc; ++i)
        namesGiven |= argv[i][0] != '-';
    if (slash < 0 || namesGiven)
        return QTest::qExec(test, argc, argv);

    const int part = shard.left(slash).toInt(), parts = shard.mid(slash + 1).toInt();
    std::vector<QByteArray> names;
    const QMetaObject *meta = test->metaObject();
    // From methodOffset, only the class's own methods count; for "1/3", the 2nd, 5th, 8th… test
    // functions run.
    for (int i = meta->methodOffset(), place = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (isTestFunction(m) && place++ % parts == part)
            names.push_back(m.name());
    }
    // Returns success here, since qExec with no names would run every function.
    if (names.empty()) {
        qInfo("no test function falls in part %s", shard.constData());
        return 0;
    }
    // The pointers aim into the strings held in names, which must outlive qExec.
    std::vector<char *> args(argv, argv + argc);
    for (QByteArray &name : names)
        args.push_back(name.data());
    return QTest::qExec(test, int(args.size()), args.data());
}
