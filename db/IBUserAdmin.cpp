// The security service: the user list request and its reply, and the add, delete and change
// requests. Relies on the service connection's query and start primitives (IBServices).
#include "db/IBUserAdmin.h"

#include "db/IBErrorCodes.h"
#include "db/IBReplyReader.h"

bool AppendUserListBlock(std::string_view reply, std::string& records) {
  TReplyReader reader(reply);
  reader.Tag(isc_info_svc_get_users);
  std::size_t length = reader.Length16();
  std::string_view part = reader.Take(length);
  // A block not closed by the end item is cut short or reports that nothing fitted (too
  // small a buffer gives an empty block followed by 4, forever).
  reader.Tag(isc_info_end);
  records.append(part);
  return length != 0;
}

std::vector<TUserInfo> ParseUserRecords(std::string_view records) {
  std::vector<TUserInfo> users;
  TReplyReader reader(records);
  while (!reader.AtEnd()) {
    TUserInfo user;
    reader.Tag(isc_spb_sec_username);
    user.UserName = reader.Text();
    reader.Tag(isc_spb_sec_firstname);
    user.FirstName = reader.Text();
    reader.Tag(isc_spb_sec_middlename);
    user.MiddleName = reader.Text();
    reader.Tag(isc_spb_sec_lastname);
    user.LastName = reader.Text();
    reader.Tag(isc_spb_sec_userid);
    user.UserID = reader.Int32();
    reader.Tag(isc_spb_sec_groupid);
    user.GroupID = reader.Int32();
    users.push_back(std::move(user));
  }
  return users;
}

void TIBSecurityService::SetSecurityAction(TSecurityAction value) {
  securityAction_ = value;
  if (value == TSecurityAction::ActionDeleteUser) ClearUserFields();
}

void TIBSecurityService::SetFirstName(const std::string& value) {
  firstName_ = value;
  modifiedFields_ |= ufFirstName;
}

void TIBSecurityService::SetMiddleName(const std::string& value) {
  middleName_ = value;
  modifiedFields_ |= ufMiddleName;
}

void TIBSecurityService::SetLastName(const std::string& value) {
  lastName_ = value;
  modifiedFields_ |= ufLastName;
}

void TIBSecurityService::SetUserID(std::int32_t value) {
  userID_ = value;
  modifiedFields_ |= ufUserID;
}

void TIBSecurityService::SetGroupID(std::int32_t value) {
  groupID_ = value;
  modifiedFields_ |= ufGroupID;
}

void TIBSecurityService::SetPassword(const std::string& value) {
  password_ = value;
  modifiedFields_ |= ufPassword;
}

void TIBSecurityService::ClearUserFields() {
  modifiedFields_ = 0;
  firstName_.clear();
  middleName_.clear();
  lastName_.clear();
  password_.clear();
  userID_ = 0;
  groupID_ = 0;
}

void TIBSecurityService::Loaded() {
  // The stored fields are dropped even when the attach fails, so they can never be sent later.
  try {
    TIBControlAndQueryService::Loaded();
  } catch (...) {
    ClearUserFields();
    throw;
  }
  ClearUserFields();
}

const TUserInfo* TIBSecurityService::UserEntry(int index) const {
  if (index < 0 || index >= static_cast<int>(users_.size())) return nullptr;
  return &users_[static_cast<std::size_t>(index)];
}

void TIBSecurityService::ListUsers() {
  SetSecurityAction(TSecurityAction::ActionDisplayUser);
  StartRequest = std::string(1, static_cast<char>(isc_action_svc_display_user));
  SendStartRequest();
  ParseUserList();
}

void TIBSecurityService::ParseUserList() {
  // The server cuts the list wherever its reply buffer ends and goes on in the next reply, so
  // one reply is not the whole list; it ends with an empty block.
  std::string records;
  bool more = true;
  while (more) {
    QueryRequest = std::string(1, static_cast<char>(isc_info_svc_get_users));
    QueryService();
    more = AppendUserListBlock(ReceivedReply(), records);
  }
  users_ = ParseUserRecords(records);
}

void TIBSecurityService::AddUserAccount() {
  SetSecurityAction(TSecurityAction::ActionAddUser);
  ServiceStart();
}

void TIBSecurityService::PrepareStartRequest() {
  if (securityAction_ != TSecurityAction::ActionDisplayUser) {
    bool blankInAddedName =
        securityAction_ == TSecurityAction::ActionAddUser && userName_.find(' ') != std::string::npos;
    if (blankInAddedName || userName_.empty()) RaiseClientError(ceStartParamsError);
  }
  try {
    BuildStartRequest();
  } catch (...) {
    // A request refused half-way must not be sent later as it stands.
    StartRequest.clear();
    throw;
  }
  ClearUserFields();
}

void TIBSecurityService::BuildStartRequest() {
  switch (securityAction_) {
    case TSecurityAction::ActionAddUser:
      StartRequest = std::string(1, static_cast<char>(isc_action_svc_add_user));
      AppendStartParam(sqlRole_, isc_spb_sql_role_name);
      AppendStartParam(userName_, isc_spb_sec_username);
      AppendStartParam(userID_, isc_spb_sec_userid);
      AppendStartParam(groupID_, isc_spb_sec_groupid);
      AppendStartParam(password_, isc_spb_sec_password);
      AppendStartParam(firstName_, isc_spb_sec_firstname);
      AppendStartParam(middleName_, isc_spb_sec_middlename);
      AppendStartParam(lastName_, isc_spb_sec_lastname);
      break;
    case TSecurityAction::ActionDeleteUser:
      StartRequest = std::string(1, static_cast<char>(isc_action_svc_delete_user));
      AppendStartParam(sqlRole_, isc_spb_sql_role_name);
      AppendStartParam(userName_, isc_spb_sec_username);
      break;
    case TSecurityAction::ActionModifyUser:
      StartRequest = std::string(1, static_cast<char>(isc_action_svc_modify_user));
      AppendStartParam(sqlRole_, isc_spb_sql_role_name);
      AppendStartParam(userName_, isc_spb_sec_username);
      if (modifiedFields_ & ufUserID) AppendStartParam(userID_, isc_spb_sec_userid);
      if (modifiedFields_ & ufGroupID) AppendStartParam(groupID_, isc_spb_sec_groupid);
      if (modifiedFields_ & ufPassword) AppendStartParam(password_, isc_spb_sec_password);
      if (modifiedFields_ & ufFirstName) AppendStartParam(firstName_, isc_spb_sec_firstname);
      if (modifiedFields_ & ufMiddleName) AppendStartParam(middleName_, isc_spb_sec_middlename);
      if (modifiedFields_ & ufLastName) AppendStartParam(lastName_, isc_spb_sec_lastname);
      break;
    case TSecurityAction::ActionDisplayUser:
      break;
  }
}
