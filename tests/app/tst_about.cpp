// The About window: its texts in each language at every show, the height rule and the two links.
#include "app/About.h"
#include "app/localization.h"
#include "platform/shell.h"

#include "testenv.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using L10n::Key;

namespace {

// The window shown modally and closed again with its Close button, as the menus open it.
void showAndClose(TForm7 &form)
{
    QTimer::singleShot(0, &form, [&form] {
        QVERIFY(form.isVisible());
        QCOMPARE(form.focusWidget(), form.BitBtn1);
        form.BitBtn1->click();
    });
    form.exec();
}

} // namespace

class TestAbout : public QObject {
    Q_OBJECT
    TestDataDirs m_dirs;

private slots:
    void cleanup()
    {
        Shell::setOpener({});
        L10n::resetToEnglish();
    }

    void versionStaysAtEveryShow_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("caption");
        QTest::newRow("en") << "en" << "Version 3.4" << "About Melvaro";
        QTest::newRow("el") << "el" << "Έκδοση 3.4" << "Σχετικά με το Melvaro";
        QTest::newRow("ru") << "ru" << "Версия 3.4" << "О программе Melvaro";
    }

    void versionStaysAtEveryShow()
    {
        QFETCH(QString, language);
        QFETCH(QString, version);
        QFETCH(QString, caption);
        QVERIFY(L10n::loadLanguage(language));
        TForm7 form;
        for (int show = 0; show < 2; ++show) {
            showAndClose(form);
            QCOMPARE(form.Label1->text(), version);
        }
        QCOMPARE(form.windowTitle(), caption);
        QCOMPARE(form.BitBtn1->text(), L10n::str(Key::form7bitbtn1caption));
        QCOMPARE(form.Label2->text(), L10n::str(Key::form7label2caption));
        QVERIFY(form.Label3->text().contains(QLatin1Char('\n')));
        QVERIFY(!form.Label3->text().contains(QLatin1Char('\r')));
        // The window ends 30 pixels below the top of the e-mail line, and the line and the button fit in.
        QCOMPARE(form.height(), form.Label4->y() + 30);
        QVERIFY(form.BitBtn1->geometry().bottom() < form.height());
        QVERIFY(form.Label5->geometry().bottom() < form.height());
        if (const QString dir = qEnvironmentVariable("MELVARO_SHOTS"); !dir.isEmpty())
            form.grab().save(dir + QStringLiteral("/about_") + language + QStringLiteral(".png"));
    }

    void linksOpenTheirAddresses()
    {
        QList<QUrl> opened;
        Shell::setOpener([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        TForm7 form;
        form.show();
        QCOMPARE(form.Label7->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(form.Label5->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(form.Label7, Qt::LeftButton);
        QTest::mouseClick(form.Label5, Qt::LeftButton);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0].scheme(), QStringLiteral("https"));
        QCOMPARE(opened[0].toString(), form.Label7->text());
        QCOMPARE(opened[1].toString(), QStringLiteral("mailto:") + form.Label5->text());
        // A press that is let go outside the label opens nothing.
        QTest::mousePress(form.Label7, Qt::LeftButton);
        QTest::mouseRelease(form.Label7, Qt::LeftButton, {}, QPoint(-5, -5));
        QCOMPARE(opened.size(), 2);
    }

    void failingOpenerShowsNothing()
    {
        int calls = 0;
        Shell::setOpener([&calls](const QUrl &) {
            ++calls;
            return false;
        });
        TForm7 form;
        form.show();
        QTest::mouseClick(form.Label7, Qt::LeftButton);
        QTest::mouseClick(form.Label5, Qt::LeftButton);
        QCOMPARE(calls, 2);
        // No message box or other window came up: the About window is the only one.
        QCOMPARE(QApplication::topLevelWidgets().size(), 1);
        QVERIFY(form.isVisible());
    }
};

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
