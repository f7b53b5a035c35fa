/*
 * Builds the storage notice from a fixed text with the site address and group number inserted,
 * encodes it with encodeLocal and writes it through writeFileAtomic, whose result tells the caller
 * whether that worked.
 */
#include "app/StorageReadme.h"

#include "platform/FileSystem.h"
#include "platform/TextCodec.h"

namespace tarno::app {

std::string storageReadmeBytes(const std::string& siteAddress, const std::string& communityGroupNumber)
{
    return platform::encodeLocal("重要！  此目录文件请不要随意删除！  如目录读取错误请删除此文件夹即可初始化！ 官网" + siteAddress
                                 + " QQ群:" + communityGroupNumber);
}

bool writeStorageReadme(const std::string& path, const std::string& siteAddress, const std::string& communityGroupNumber)
{
    return platform::writeFileAtomic(path, storageReadmeBytes(siteAddress, communityGroupNumber));
}

} // namespace tarno::app
