#include <HVBase/HVFileStreamLoggerFile.h>

OBJC_REGISTER_CLASS(HVFileStreamLoggerFile)

HVFileStreamLoggerFile::HVFileStreamLoggerFile(NSURL* logPath, uint32_t size, NSDate* logCreationDate)
    : m_logPath(logPath)
    , m_size(size)
    , m_logCreationDate(logCreationDate)
{
}
