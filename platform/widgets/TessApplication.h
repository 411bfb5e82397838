#pragma once

#include <QApplication>

class QTranslator;

// The application object. An error that no handler caught does not end the
// program: it is caught around event delivery, its message is shown and the
// event loop goes on.
class TessApplication : public QApplication {
    Q_OBJECT
public:
    TessApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows the message of an uncaught error (also used by the program body
    // around work that runs outside event delivery).
    static void HandleException(const std::exception &e);

    // Installs Qt's Dutch translations (standard buttons "Ja", "Nee",
    // "Annuleren", Qt's dialog titles), whatever the system's language: the
    // program speaks Dutch. Returns the translator (owned by the
    // application), or null when they are not installed.
    static QTranslator *LoadQtTranslations();
};
