// SPDX-License-Identifier: MIT
pragma solidity ^0.8.24;

import {NorvaneWallet} from "./NorvaneWallet.sol";

/// @title Creates users' smart wallets at addresses fixed by owner and salt.
/// @notice An owner has at most one wallet per salt; the node client uses salt 1.
contract NorvaneWalletFactory {
    mapping(address => address[]) private _wallets;
    mapping(address => bool) public isWallet;

    event WalletCreated(address indexed owner, address indexed wallet, uint256 salt);

    /// @notice Creates the wallet of `owner` for `salt`; fails if it exists already.
    function createWallet(address owner, uint256 salt) external returns (address wallet) {
        require(owner != address(0), "NorvaneWalletFactory: zero owner");
        require(computeWalletAddress(owner, salt).code.length == 0, "NorvaneWalletFactory: wallet exists");
        wallet = address(new NorvaneWallet{salt: _salt(owner, salt)}(owner, salt));
        _wallets[owner].push(wallet);
        isWallet[wallet] = true;
        emit WalletCreated(owner, wallet, salt);
    }

    /// @notice The wallets of `owner`, oldest first.
    function getUserWallets(address owner) external view returns (address[] memory) {
        return _wallets[owner];
    }

    /// @notice Where the wallet of `owner` for `salt` is (or will be).
    function computeWalletAddress(address owner, uint256 salt) public view returns (address) {
        bytes32 codeHash = keccak256(abi.encodePacked(type(NorvaneWallet).creationCode, abi.encode(owner, salt)));
        return address(uint160(uint256(keccak256(abi.encodePacked(bytes1(0xff), address(this), _salt(owner, salt), codeHash)))));
    }

    function _salt(address owner, uint256 salt) private pure returns (bytes32) {
        return keccak256(abi.encode(owner, salt));
    }
}
