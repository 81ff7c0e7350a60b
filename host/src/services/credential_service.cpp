// The page's secrets in the operating system's credential store (the Secret Service on
// Linux, the credential manager on Windows), through QtKeychain. Only the entries named
// here can be read, written or deleted, and never with a plain-file fallback: where no
// credential store answers, the call fails and the page keeps the secret in memory.
// Secrets are never logged; error texts carry the store's reason only.

#include <qt6keychain/keychain.h>

#include <QString>
#include <set>

#include "host/services.h"
#include "table_service.h"

namespace tw::host {
namespace {

const std::set<std::string> kEntries = {"app_token"};

CommandError store_failure(const QKeychain::Job& job) {
    return {ErrorKind::unavailable,
            "credential store unavailable: " + job.errorString().toStdString()};
}

class CredentialService : public TableService {
public:
    explicit CredentialService(std::string store_name)
        : TableService("credentials"), store_name_(QString::fromStdString(store_name)) {
        add_async("read", [this](App&, const CommandCall& c, const Reply& r) { read(c, r); });
        add_async("write", [this](App&, const CommandCall& c, const Reply& r) { write(c, r); });
        add_async("delete", [this](App&, const CommandCall& c, const Reply& r) { remove(c, r); });
    }

private:
    // The entry's name when the page may use it.
    static std::expected<QString, CommandError> entry(const CommandCall& c) {
        const auto key = arg<std::string>(c, "key");
        if (!key) return std::unexpected(key.error());
        if (!kEntries.contains(*key))
            return std::unexpected(
                CommandError(ErrorKind::out_of_scope, "unknown credential: " + *key));
        return QString::fromStdString(*key);
    }

    template <typename JobType>
    JobType* job(const QString& key) {
        auto* j = new JobType(store_name_);
        j->setAutoDelete(true);
        j->setInsecureFallback(false);
        j->setKey(key);
        return j;
    }

    void read(const CommandCall& c, const Reply& reply) {
        const auto key = entry(c);
        if (!key) return reply.reject(key.error());
        auto* j = job<QKeychain::ReadPasswordJob>(*key);
        QObject::connect(j, &QKeychain::Job::finished, [reply](QKeychain::Job* done) {
            const auto* read = static_cast<QKeychain::ReadPasswordJob*>(done);
            if (done->error() == QKeychain::EntryNotFound) return reply.resolve(nullptr);
            if (done->error() != QKeychain::NoError) return reply.reject(store_failure(*done));
            reply.resolve(read->textData().toStdString());
        });
        j->start();
    }

    void write(const CommandCall& c, const Reply& reply) {
        const auto key = entry(c);
        if (!key) return reply.reject(key.error());
        const auto secret = arg<std::string>(c, "secret");
        if (!secret) return reply.reject(secret.error());
        auto* j = job<QKeychain::WritePasswordJob>(*key);
        j->setTextData(QString::fromStdString(*secret));
        QObject::connect(j, &QKeychain::Job::finished, [reply](QKeychain::Job* done) {
            if (done->error() != QKeychain::NoError) return reply.reject(store_failure(*done));
            reply.resolve(nullptr);
        });
        j->start();
    }

    void remove(const CommandCall& c, const Reply& reply) {
        const auto key = entry(c);
        if (!key) return reply.reject(key.error());
        auto* j = job<QKeychain::DeletePasswordJob>(*key);
        QObject::connect(j, &QKeychain::Job::finished, [reply](QKeychain::Job* done) {
            // Deleting what is not there leaves the store as asked.
            if (done->error() != QKeychain::NoError && done->error() != QKeychain::EntryNotFound)
                return reply.reject(store_failure(*done));
            reply.resolve(nullptr);
        });
        j->start();
    }

    QString store_name_;
};

}  // namespace

std::unique_ptr<HostService> make_credential_service(std::string store_name) {
    return std::make_unique<CredentialService>(std::move(store_name));
}

}  // namespace tw::host
