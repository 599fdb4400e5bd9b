// The network's canister interface (FieldsMethod.idl) in @dfinity/candid form.
// Every method is an update call.
import { IDL } from '@dfinity/candid';

export const RewardRecord = IDL.Record({
  completeAt: IDL.Int,
  reward: IDL.Float64,
  assignedAt: IDL.Int,
  jobType: IDL.Text,
  jobID: IDL.Text,
  user_principal_id: IDL.Text,
  state: IDL.Text,
  target: IDL.Text,
});

export const FileMeta = IDL.Record({
  name: IDL.Text,
  size: IDL.Nat64,
  content_type: IDL.Text,
  created_at: IDL.Nat64,
  modified_at: IDL.Nat64,
});

export const methods = {
  whoami: IDL.Func([], [IDL.Principal], []),
  ws_register: IDL.Func([IDL.Vec(IDL.Nat8)], [IDL.Nat64], []),
  getUserRewardHistory: IDL.Func([IDL.Text], [IDL.Variant({ ok: IDL.Vec(RewardRecord), err: IDL.Text })], []),
  uploadFile: IDL.Func([FileMeta, IDL.Vec(IDL.Vec(IDL.Nat8))], [IDL.Variant({ ok: IDL.Nat32, err: IDL.Text })], []),
  getFile: IDL.Func([IDL.Nat32], [IDL.Opt(FileMeta)], []),
  getFileContent: IDL.Func([IDL.Nat32], [IDL.Variant({ ok: IDL.Text, err: IDL.Text })], []),
};

/** IDL factory of the whole interface, as actors are built from it. */
export const idlFactory = ({ IDL: _ }) => IDL.Service(methods);

/** The same interface as Candid text. */
export const FIELDS_METHOD_DID = `type RewardRecord = record {
  completeAt : int;
  reward : float64;
  assignedAt : int;
  jobType : text;
  jobID : text;
  user_principal_id : text;
  state : text;
  target : text;
};
type FileMeta = record {
  name : text;
  size : nat64;
  content_type : text;
  created_at : nat64;
  modified_at : nat64;
};
service : {
  whoami : () -> (principal);
  ws_register : (vec nat8) -> (nat64);
  getUserRewardHistory : (text) -> (variant { ok : vec RewardRecord; err : text });
  uploadFile : (FileMeta, vec vec nat8) -> (variant { ok : nat32; err : text });
  getFile : (nat32) -> (opt FileMeta);
  getFileContent : (nat32) -> (variant { ok : text; err : text });
}
`;
