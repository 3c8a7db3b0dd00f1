// User administration through the service manager: the security service lists a server's
// users and adds, deletes or changes one. It builds on the service connection (IBServices).
// The user list arrives as blocks of at most BufferSize bytes, cut anywhere, even inside a
// name; the list is complete when a block comes back empty. The blocks are joined and only
// then parsed, strictly inside the bytes received.
#pragma once

#include "db/IBServices.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One entry of the server's user list.
struct TUserInfo {
  std::string UserName;
  std::string FirstName;
  std::string MiddleName;
  std::string LastName;
  std::int32_t GroupID = 0;
  std::int32_t UserID = 0;
};

// One reply to the get-users query: 68, a two-byte length low byte first, that many bytes of
// the list, then the end item 1. Appends the list bytes to records and returns true; returns
// false for the empty block that ends the list. Anything else is client error 95.
bool AppendUserListBlock(std::string_view reply, std::string& records);

// The user records of the joined blocks, in reply order. A wrong tag, or a length or record
// that runs past the bytes, is client error 95.
std::vector<TUserInfo> ParseUserRecords(std::string_view records);

enum class TSecurityAction { ActionAddUser, ActionDeleteUser, ActionModifyUser, ActionDisplayUser };

// The user fields a change request sends.
enum TUserField : unsigned {
  ufFirstName = 1u << 0,
  ufMiddleName = 1u << 1,
  ufLastName = 1u << 2,
  ufUserID = 1u << 3,
  ufGroupID = 1u << 4,
  ufPassword = 1u << 5,
};
using TUserFields = unsigned;

class TIBSecurityService : public TIBControlAndQueryService {
public:
  TIBSecurityService() = default;

  TSecurityAction SecurityAction() const { return securityAction_; }
  // ActionDeleteUser also clears the user fields.
  void SetSecurityAction(TSecurityAction value);

  const std::string& SQlRole() const { return sqlRole_; }
  void SetSQlRole(const std::string& value) { sqlRole_ = value; }
  const std::string& UserName() const { return userName_; }
  void SetUserName(const std::string& value) { userName_ = value; }
  const std::string& FirstName() const { return firstName_; }
  void SetFirstName(const std::string& value);
  const std::string& MiddleName() const { return middleName_; }
  void SetMiddleName(const std::string& value);
  const std::string& LastName() const { return lastName_; }
  void SetLastName(const std::string& value);
  std::int32_t UserID() const { return userID_; }
  void SetUserID(std::int32_t value);
  std::int32_t GroupID() const { return groupID_; }
  void SetGroupID(std::int32_t value);
  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& value);

  TUserFields ModifiedFields() const { return modifiedFields_; }

  // Starts the display-users request and reads the whole list. Needs an attached service.
  void ListUsers();
  // Reads the list blocks of a started display request until the empty one. On any error the
  // previous list stays as it was.
  void ParseUserList();
  // Number of listed users; -1 when the last list was empty, or before the first one.
  int UserCount() const { return users_.empty() ? -1 : static_cast<int>(users_.size()); }
  // The entry at index in reply order; nullptr outside the list.
  const TUserInfo* UserEntry(int index) const;

  void AddUserAccount();
  void ClearUserFields();

  // After the inherited attach, the user fields as stored on the window are dropped.
  void Loaded() override;

protected:
  void PrepareStartRequest() override;

private:
  void BuildStartRequest();

  TSecurityAction securityAction_ = TSecurityAction::ActionAddUser;
  std::string sqlRole_;
  std::string userName_;
  std::string firstName_;
  std::string middleName_;
  std::string lastName_;
  std::int32_t userID_ = 0;
  std::int32_t groupID_ = 0;
  std::string password_;
  TUserFields modifiedFields_ = 0;
  std::vector<TUserInfo> users_;
};
