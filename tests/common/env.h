#pragma once
// Sets an environment variable for the life of a test and puts the old value back.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace kelbo::test {

class ScopedEnv {
public:
    // An empty `value` unsets the variable.
    ScopedEnv(const char *name, const QString &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *name_;
    bool had_;
    QByteArray old_;
};

} // namespace kelbo::test
