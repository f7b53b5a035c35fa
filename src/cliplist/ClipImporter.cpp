/*
 * Applies to the clip list what an import job says while it copies clips. Folder, drop and add
 * requests all go through run, which executes the job on the calling thread and feeds its messages
 * to listAdded, showNotice and the callbacks through a listener. A job from makeJob can run
 * elsewhere, with its owner passing the messages on to the same methods.
 */
#include "cliplist/ClipImporter.h"

#include "notify/Toasts.h"
#include "storage/StorageLayout.h"
#include "tarno/BuildSettings.h"

namespace tarno::cliplist {
namespace {

// A job's listener that applies what it says at once, on the job's thread.
class DirectListener final : public ImportListener {
public:
    DirectListener(ClipImporter& importer, const std::function<void(const std::string&, int, int)>& progress,
                   const std::function<void(const std::string&)>& report)
        : importer(importer), onProgress(progress), onReport(report)
    {
    }
    void progress(const std::string& name, int n, int m) override
    {
        // Calling an empty std::function throws, and this callback is optional.
        if (onProgress)
            onProgress(name, n, m);
    }
    void added(const std::string& name, const std::string& path) override { importer.listAdded(name, path); }
    void report(const std::string& line) override
    {
        if (onReport)
            onReport(line);
    }
    void notice(const std::string& body) override { importer.showNotice(body); }

private:
    ClipImporter& importer;
    // References, not copies: the callbacks must outlive the listener, which holds for run, where
    // it is a local.
    const std::function<void(const std::string&, int, int)>& onProgress;
    const std::function<void(const std::string&)>& onReport;
};

} // namespace

bool isAcceptedDropExtension(const std::string& fileName)
{
    const size_t dot = fileName.find_last_of('.');
    // The dot stays in the extension: "a.b.mp3" gives ".mp3". A name without a dot gives an empty
    // text, which matches none of the four.
    const std::string ext = dot == std::string::npos ? std::string() : fileName.substr(dot);
    return ext == ".Mp3" || ext == ".mp3" || ext == ".wav" || ext == ".MP3";
}

ClipImporter::ClipImporter(ClipList& l, notify::Toasts& t, const storage::StorageLayout& s)
    : list(l), toasts(t), layout(s)
{
}

std::unique_ptr<ImportJob> ClipImporter::makeJob(const std::atomic<bool>* cancel) const
{
    // The job gets a copy of the paths instead of the list, which belongs to the UI thread, so
    // call this there.
    return std::make_unique<ImportJob>(layout, listedPaths(), cancel, archiveLimits);
}

std::vector<std::string> ClipImporter::listedPaths() const
{
    std::vector<std::string> paths;
    paths.reserve(list.rows().size());
    for (const ClipEntry& row : list.rows())
        paths.push_back(row.path);
    return paths;
}

void ClipImporter::listAdded(const std::string& name, const std::string& path)
{
    ClipEntry row;
    // Counted before the row is appended: with four rows listed, the new one gets "5".
    row.number = std::to_string(list.rowCount() + 1);
    row.name = name;
    row.path = path;
    const int index = list.appendRow(std::move(row));
    list.scrollIntoView(index);
}

void ClipImporter::showNotice(const std::string& body)
{
    toasts.ShowToast("Tarno通知：", body, std::string("Tarno - ") + build::SiteAddress, 5, "", 1, 3, 1, 0, 0);
}

void ClipImporter::finish(const ImportResult& result)
{
    // Call this after the job's last listAdded, or the saved list would lack the later rows.
    if (result.save)
        list.SaveClipList();
}

ImportResult ClipImporter::run(const ImportRequest& request, const std::function<void(const std::string&)>& report)
{
    DirectListener listener(*this, progress, report);
    // The null pointer means there is no cancel flag here. The listed paths are a snapshot from
    // before this job adds its own rows.
    ImportJob job(layout, listedPaths(), nullptr, archiveLimits);
    const ImportResult result = job.run(request, listener);
    finish(result);
    return result;
}

void ClipImporter::addFolder(const std::string& folder) { run({ImportKind::Folder, {folder}}); }

void ClipImporter::addDropped(const std::vector<std::string>& paths) { run({ImportKind::Drop, paths}); }

ImportResult ClipImporter::addPaths(const std::vector<std::string>& paths,
                                    const std::function<void(const std::string&)>& report)
{
    return run({ImportKind::Add, paths}, report);
}

} // namespace tarno::cliplist
