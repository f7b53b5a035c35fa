#pragma once
// Runs import jobs one after the other on a worker thread of low priority,
// so that unpacking a large voice pack never holds up the window or the
// sound. What a job says reaches the UI thread by queued calls and is
// applied there, through the ClipImporter, in the order it was said.

#include "cliplist/ClipImporter.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tarno::cliplist {

class ImportRunner : public QObject {
    Q_OBJECT
public:
    using Report = std::function<void(const std::string& line)>;
    using Done = std::function<void(const ImportResult& result)>;

    ImportRunner(ClipImporter& importer, QObject* parent = nullptr);
    // Cancels what runs and waits for the worker.
    ~ImportRunner() override;

    // Queues a job; it starts once those before it are done. `report` gets
    // the job's report lines and `done` its result, on the UI thread.
    void start(ImportRequest request, Report report = {}, Done done = {});
    bool busy() const { return running; }
    // Stops the running job between two clips (an archive half unpacked is
    // taken back whole) and drops those waiting. When it returns, what the
    // job copied so far is listed and saved.
    void cancelAll();

signals:
    void jobStarted();
    // Before each clip: its name and its place n among the job's m clips.
    void progressed(const QString& name, int n, int m);
    // Nothing runs and nothing waits.
    void idle();

private:
    struct Pending {
        ImportRequest request;
        Report report;
        Done done;
    };
    void startNext();
    void jobFinished(const ImportResult& result);
    void join();
    // The worker's side: queues what the job said, to be applied here.
    void post(std::function<void()> call);
    // Applies what waits, for a few milliseconds at a time: an archive's
    // clips arrive in one burst, and listing hundreds of rows at once would
    // hold the window.
    void drain();

    ClipImporter& importer;
    std::deque<Pending> queue;
    Pending current;
    bool running = false;
    std::atomic<bool> cancel{false};
    std::thread worker;
    std::mutex waitingLock;
    std::deque<std::function<void()>> waiting; // under waitingLock
    bool drainPosted = false;                  // under waitingLock

};

} // namespace tarno::cliplist
