#include "cliplist/ImportRunner.h"

#include "platform/ThreadPriority.h"

#include <QMetaObject>

#include <chrono>

namespace tarno::cliplist {
namespace {

// Hands everything the job says to the runner's thread, in order. The
// runner waits for the worker before it goes, so it outlives every call.
class PostingListener final : public ImportListener {
public:
    using Post = std::function<void(std::function<void()>)>;
    PostingListener(ImportRunner* runner, ClipImporter& importer, ImportRunner::Report report, Post post)
        : runner(runner), importer(importer), onReport(std::move(report)), post(std::move(post))
    {
    }
    void progress(const std::string& name, int n, int m) override
    {
        post([runner = runner, name = QString::fromStdString(name), n, m] { emit runner->progressed(name, n, m); });
    }
    void added(const std::string& name, const std::string& path) override
    {
        post([&importer = importer, name, path] { importer.listAdded(name, path); });
    }
    void report(const std::string& line) override
    {
        if (onReport)
            post([report = onReport, line] { report(line); });
    }
    void notice(const std::string& body) override
    {
        post([&importer = importer, body] { importer.showNotice(body); });
    }

private:
    ImportRunner* runner;
    ClipImporter& importer;
    ImportRunner::Report onReport;
    Post post;
};

// How long one turn of the window's event loop applies what the job said.
constexpr auto DrainSlice = std::chrono::milliseconds(4);

} // namespace

ImportRunner::ImportRunner(ClipImporter& i, QObject* parent) : QObject(parent), importer(i) {}

ImportRunner::~ImportRunner() { cancelAll(); }

void ImportRunner::start(ImportRequest request, Report report, Done done)
{
    queue.push_back({std::move(request), std::move(report), std::move(done)});
    if (!running)
        startNext();
}

void ImportRunner::startNext()
{
    if (queue.empty()) {
        emit idle();
        return;
    }
    current = std::move(queue.front());
    queue.pop_front();
    running = true;
    cancel = false;
    emit jobStarted();
    // The job starts from the list as it is now, with every row of the jobs
    // before it already there.
    std::shared_ptr<ImportJob> job = importer.makeJob(&cancel);
    worker = std::thread([this, job, request = current.request, report = current.report] {
        platform::lowerThisThreadPriority();
        PostingListener listener(this, importer, report, [this](std::function<void()> call) { post(std::move(call)); });
        const ImportResult result = job->run(request, listener);
        post([this, result] { jobFinished(result); });
    });
}

void ImportRunner::post(std::function<void()> call)
{
    std::lock_guard guard(waitingLock);
    waiting.push_back(std::move(call));
    if (drainPosted)
        return;
    drainPosted = true;
    QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
}

void ImportRunner::drain()
{
    const auto until = std::chrono::steady_clock::now() + DrainSlice;
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard guard(waitingLock);
            if (waiting.empty()) {
                drainPosted = false;
                return;
            }
            if (std::chrono::steady_clock::now() >= until) {
                // The rest in a later turn, after the window's own events.
                QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
                return;
            }
            call = std::move(waiting.front());
            waiting.pop_front();
        }
        call();
    }
}

void ImportRunner::join()
{
    if (worker.joinable())
        worker.join();
}

void ImportRunner::jobFinished(const ImportResult& result)
{
    join();
    running = false;
    importer.finish(result);
    Pending finished = std::move(current);
    current = {};
    if (finished.done)
        finished.done(result);
    startNext();
}

void ImportRunner::cancelAll()
{
    std::deque<Pending> dropped;
    dropped.swap(queue);
    if (!running)
        return;
    cancel = true;
    join();
    // What the job said before it stopped (the rows of the clips it copied,
    // its end) is waiting: apply it now, all of it.
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard guard(waitingLock);
            if (waiting.empty())
                break;
            call = std::move(waiting.front());
            waiting.pop_front();
        }
        call();
    }
    for (Pending& p : dropped)
        if (p.done)
            p.done(ImportResult{0, false, false, true});
}

} // namespace tarno::cliplist
