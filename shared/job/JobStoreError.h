#pragma once
// The errors of the job store and of the database layer below it.

#include <stdexcept>
#include <string>

namespace quorin {

// Every failure of the store: the database, an unknown job, a name that is taken.
class JobStoreError : public std::runtime_error
{
public:
    explicit JobStoreError(const std::string &what) : std::runtime_error(what) {}
};

// A job name that JobNameRules refuses; what() says why.
class InvalidJobName : public JobStoreError
{
public:
    explicit InvalidJobName(const std::string &what) : JobStoreError(what) {}
};

// A password cannot be stored: the key file that protects the stored passwords is missing
// while passwords protected with it are stored, so no new key may be made. Bringing the key
// file back, or cJobStore::ForgetUnreadablePasswords, ends it.
class KeyFileMissing : public JobStoreError
{
public:
    explicit KeyFileMissing(const std::string &what) : JobStoreError(what) {}
};

} // namespace quorin
