// SPDX-License-Identifier: MIT
pragma solidity ^0.8.24;

/// @title A user's smart wallet, created by the wallet factory for one owner address.
/// @notice The owner may move the wallet's funds and call other contracts through it.
contract NorvaneWallet {
    address public immutable owner;
    address public immutable factory;
    uint256 public immutable salt;

    event Executed(address indexed target, uint256 value, bytes data);
    event Received(address indexed from, uint256 amount);

    constructor(address owner_, uint256 salt_) {
        require(owner_ != address(0), "NorvaneWallet: zero owner");
        owner = owner_;
        factory = msg.sender;
        salt = salt_;
    }

    receive() external payable {
        emit Received(msg.sender, msg.value);
    }

    /// @notice Calls `target` with `value` and `data`; only the owner may do so.
    function execute(address target, uint256 value, bytes calldata data) external returns (bytes memory result) {
        require(msg.sender == owner, "NorvaneWallet: caller is not the owner");
        bool ok;
        (ok, result) = target.call{value: value}(data);
        if (!ok) {
            assembly {
                revert(add(result, 32), mload(result))
            }
        }
        emit Executed(target, value, data);
    }
}
