/*
 * Routes DCMTK's log events into the system's Log. The first call of StoreSCPLogger hangs one
 * shared appender on two loggers, the toolkit's and the service's own, with separate thresholds.
 * An event that passes its logger's level reaches append, which turns the level into a letter and
 * hands on one line.
 */
#include "scans/dicom/storescp/StoreSCPLog.h"

#include <dcmtk/oflog/appender.h>
#include <dcmtk/oflog/spi/logevent.h>

#include <mutex>

#include "foundation/Log.h"

namespace {

namespace log4 = dcmtk::log4cplus;

class ForwardingAppender : public log4::Appender {
  public:
    // destructorImpl closes the appender through the virtual close, so it has to run while this
    // class still exists; the base destructor would be too late.
    ~ForwardingAppender() override { destructorImpl(); }
    void close() override {}

  protected:
    void append(const log4::spi::InternalLoggingEvent& event) override {
        Log(std::string("storescp ") + LevelLetter(event.getLogLevel()) + ": " + event.getMessage().c_str());
    }

  private:
    static char LevelLetter(log4::LogLevel level) {
        if (level >= log4::FATAL_LOG_LEVEL)
            return 'F';
        if (level >= log4::ERROR_LOG_LEVEL)
            return 'E';
        if (level >= log4::WARN_LOG_LEVEL)
            return 'W';
        if (level >= log4::INFO_LOG_LEVEL)
            return 'I';
        if (level >= log4::DEBUG_LOG_LEVEL)
            return 'D';
        return 'T';
    }
};

} // namespace

OFLogger& StoreSCPLogger() {
    static OFLogger logger = OFLog::getLogger("dcmtk.apps.storescp");
    static std::once_flag installed;
    std::call_once(installed, [] {
        log4::SharedAppenderPtr appender(new ForwardingAppender);
        log4::Logger dcmtk = log4::Logger::getInstance("dcmtk");
        dcmtk.removeAllAppenders();
        dcmtk.addAppender(appender);
        dcmtk.setAdditivity(false);
        dcmtk.setLogLevel(log4::WARN_LOG_LEVEL);
        log4::Logger service = log4::Logger::getInstance("dcmtk.apps.storescp");
        service.removeAllAppenders();
        service.addAppender(appender);
        // The service logger lies below "dcmtk" in the name hierarchy and shares its appender, so
        // with additivity on its events would be logged twice.
        service.setAdditivity(false);
        service.setLogLevel(log4::INFO_LOG_LEVEL);
    });
    return logger;
}
