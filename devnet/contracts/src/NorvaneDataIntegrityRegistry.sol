// SPDX-License-Identifier: MIT
pragma solidity ^0.8.24;

/// @title Records the Keccak-256 hash of delivered data, with its type, submitter and time.
/// @notice Only the hash is kept on chain; the data itself is stored elsewhere.
contract NorvaneDataIntegrityRegistry {
    struct Record {
        bytes32 hash;
        address submitter;
        uint64 timestamp;
        string dataType;
    }

    Record[] private _records;
    mapping(bytes32 => uint256) private _timesStored;

    event StringHashStored(uint256 indexed recordId, bytes32 indexed hash, address indexed submitter, string dataType);

    /// @notice Stores the hash of `data` (its UTF-8 bytes) under `dataType`; the same data may be stored again.
    function storeStringHash(string calldata data, string calldata dataType) external returns (bytes32 hash) {
        hash = keccak256(bytes(data));
        uint256 recordId = _records.length;
        _records.push(Record(hash, msg.sender, uint64(block.timestamp), dataType));
        _timesStored[hash] += 1;
        emit StringHashStored(recordId, hash, msg.sender, dataType);
    }

    function recordCount() external view returns (uint256) {
        return _records.length;
    }

    function getRecord(uint256 recordId)
        external
        view
        returns (bytes32 hash, address submitter, uint64 timestamp, string memory dataType)
    {
        require(recordId < _records.length, "NorvaneDataIntegrityRegistry: no such record");
        Record storage r = _records[recordId];
        return (r.hash, r.submitter, r.timestamp, r.dataType);
    }

    /// @notice How many times data with this hash was stored.
    function timesStored(bytes32 hash) external view returns (uint256) {
        return _timesStored[hash];
    }

    /// @notice Whether `data` was stored at least once.
    function isStored(string calldata data) external view returns (bool) {
        return _timesStored[keccak256(bytes(data))] > 0;
    }
}
