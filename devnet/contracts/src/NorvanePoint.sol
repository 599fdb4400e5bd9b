// SPDX-License-Identifier: MIT
pragma solidity ^0.8.24;

/// @title Norvane points: an ERC-20 token of 18 decimals.
/// @notice Only the minter, the account that deployed the token (the network's funding account), creates points.
contract NorvanePoint {
    string public constant name = "Norvane Point";
    string public constant symbol = "NVP";
    uint8 public constant decimals = 18;

    address public minter = msg.sender;
    uint256 public totalSupply;
    mapping(address => uint256) public balanceOf;
    mapping(address => mapping(address => uint256)) public allowance;

    event Transfer(address indexed from, address indexed to, uint256 value);
    event Approval(address indexed owner, address indexed spender, uint256 value);

    /// @notice Creates `amount` (in the smallest unit) for `to`; zero is allowed.
    function mint(address to, uint256 amount) external {
        require(msg.sender == minter, "NorvanePoint: caller is not the minter");
        require(to != address(0), "NorvanePoint: mint to the zero address");
        totalSupply += amount;
        balanceOf[to] += amount;
        emit Transfer(address(0), to, amount);
    }

    function transfer(address to, uint256 amount) external returns (bool) {
        _transfer(msg.sender, to, amount);
        return true;
    }

    function approve(address spender, uint256 amount) external returns (bool) {
        allowance[msg.sender][spender] = amount;
        emit Approval(msg.sender, spender, amount);
        return true;
    }

    function transferFrom(address from, address to, uint256 amount) external returns (bool) {
        uint256 allowed = allowance[from][msg.sender];
        if (allowed != type(uint256).max) {
            require(allowed >= amount, "NorvanePoint: insufficient allowance");
            allowance[from][msg.sender] = allowed - amount;
        }
        _transfer(from, to, amount);
        return true;
    }

    function _transfer(address from, address to, uint256 amount) private {
        require(to != address(0), "NorvanePoint: transfer to the zero address");
        uint256 balance = balanceOf[from];
        require(balance >= amount, "NorvanePoint: insufficient balance");
        balanceOf[from] = balance - amount;
        balanceOf[to] += amount;
        emit Transfer(from, to, amount);
    }
}
